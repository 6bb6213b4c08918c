#include "message_list.h"

#include <new>

#include "library_clock.h"
#include "pool_guards.h"

namespace qmx {
namespace {

struct Node {
    void* data;
    Node* next;
};

struct MessageList {
    Node* head = nullptr;
    Node* tail = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    bool inUse = false;
};

// Every access runs under the list guard.
MessageList lists[kListSlots];

bool validSlot(int index)
{
    return index >= 0 && index < kListSlots && lists[index].inUse;
}

void freeNodes(MessageList& list)
{
    for (Node* node = list.head; node != nullptr;) {
        Node* next = node->next;
        delete node;
        node = next;
    }
    list.head = list.tail = nullptr;
    list.count = 0;
}

int appendNode(MessageList& list, void* data)
{
    auto* node = new (std::nothrow) Node{data, nullptr};
    if (node == nullptr)
        return -1;
    if (list.tail == nullptr)
        list.head = node;
    else
        list.tail->next = node;
    list.tail = node;
    ++list.count;
    return 0;
}

} // namespace

int listCreate(int* index)
{
    if (!poolsReady() || index == nullptr)
        return 3;
    GuardHold hold(listGuard());
    for (int i = 0; i < kListSlots; ++i) {
        if (lists[i].inUse)
            continue;
        lists[i] = MessageList{};
        lists[i].capacity = kListCapacity;
        lists[i].inUse = true;
        *index = i;
        return 0;
    }
    return 4;
}

int listDestroy(int index)
{
    if (!poolsReady())
        return 1;
    GuardHold hold(listGuard());
    if (!validSlot(index))
        return 1;
    freeNodes(lists[index]);
    lists[index] = MessageList{};
    return 0;
}

int listPush(int index, void* data, uint16_t timeoutMs)
{
    if (!poolsReady())
        return 1;
    bool waiting = false;
    uint64_t waitBegan = 0;
    for (;;) {
        {
            GuardHold hold(listGuard());
            if (!validSlot(index))
                return 1;
            if (data == nullptr)
                return 3;
            MessageList& list = lists[index];
            if (list.count < list.capacity)
                return appendNode(list, data);
        }
        if (!waiting) {
            waiting = true;
            waitBegan = now();
        } else if (timeoutMs != kNoTimeLimit && now() - waitBegan > timeoutMs) {
            return 2;
        }
        sleepMs(kListPollMs);
    }
}

int listAppend(int index, void* data)
{
    if (!poolsReady())
        return 1;
    GuardHold hold(listGuard());
    if (!validSlot(index))
        return 1;
    if (data == nullptr)
        return 3;
    return appendNode(lists[index], data);
}

int listPop(int index, void** data)
{
    if (!poolsReady())
        return 1;
    bool waiting = false;
    uint64_t waitBegan = 0;
    for (;;) {
        {
            GuardHold hold(listGuard());
            if (!validSlot(index))
                return 1;
            if (data == nullptr)
                return 3;
            MessageList& list = lists[index];
            if (list.head != nullptr) {
                Node* node = list.head;
                list.head = node->next;
                if (list.head == nullptr)
                    list.tail = nullptr;
                --list.count;
                *data = node->data;
                delete node;
                return 0;
            }
        }
        if (!waiting) {
            waiting = true;
            waitBegan = now();
        } else if (now() - waitBegan > kPopPatienceMs) {
            return 2;
        }
        sleepMs(kListPollMs);
    }
}

long listCount(int index)
{
    if (!poolsReady())
        return -1;
    GuardHold hold(listGuard());
    if (!validSlot(index))
        return -1;
    return static_cast<long>(lists[index].count);
}

void clearListSlots()
{
    for (auto& list : lists)
        list = MessageList{};
}

void destroyAllLists()
{
    for (int i = 0; i < kListSlots; ++i)
        listDestroy(i);
}

int listsInUse()
{
    if (!poolsReady())
        return 0;
    GuardHold hold(listGuard());
    int used = 0;
    for (const auto& list : lists)
        used += list.inUse ? 1 : 0;
    return used;
}

} // namespace qmx
