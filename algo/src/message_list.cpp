#include "message_list.h"

#include <chrono>
#include <condition_variable>
#include <new>

#include "pool_guards.h"

namespace qmx {
namespace {

using Clock = std::chrono::steady_clock;

struct Node {
    void* data;
    Node* next;
};

struct MessageList {
    Node* head = nullptr;
    Node* tail = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t pokes = 0;  // changed by listPoke, so that a waiter can tell a poke from a spurious wake-up
    bool inUse = false;
};

// Every access runs under the list guard.
MessageList lists[kListSlots];

// One condition per list slot, signalled after every change of the slot. A plain pointer, like the guards:
// the library's globals must stay valid until its unload hook has run, after the static destructors.
struct ListConditions {
    std::condition_variable_any changed[kListSlots];
};
ListConditions* conditions = nullptr;

// The list guard held as a lock that a condition wait can give up and take back.
class GuardLock {
public:
    GuardLock() : guard_(listGuard()) { guard_.acquire(); }
    ~GuardLock() {
        if (held_) guard_.release();
    }
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;
    void lock() {
        guard_.acquire();
        held_ = true;
    }
    void unlock() {
        guard_.release();
        held_ = false;
    }

private:
    BinarySemaphore& guard_;
    bool held_ = true;
};

// Wakes the waiters of a slot. Called after the change was made under the guard (and normally after the
// guard was given back): a waiter tests the list under the guard and gives the guard up only inside the
// condition wait, so it either sees the change or is already waiting when the signal comes.
void signalChange(int index) {
    if (conditions != nullptr && index >= 0 && index < kListSlots) conditions->changed[index].notify_all();
}

// Waits on the slot's condition until `until`; false once that time has passed.
bool waitForChange(GuardLock& lock, int index, Clock::time_point until) {
    return conditions->changed[index].wait_until(lock, until) == std::cv_status::no_timeout || Clock::now() < until;
}

void waitForChange(GuardLock& lock, int index) { conditions->changed[index].wait(lock); }

bool validSlot(int index) { return index >= 0 && index < kListSlots && lists[index].inUse; }

void freeNodes(MessageList& list) {
    for (Node* node = list.head; node != nullptr;) {
        Node* next = node->next;
        delete node;
        node = next;
    }
    list.head = list.tail = nullptr;
    list.count = 0;
}

int appendNode(MessageList& list, void* data) {
    auto* node = new (std::nothrow) Node{data, nullptr};
    if (node == nullptr) return -1;
    if (list.tail == nullptr)
        list.head = node;
    else
        list.tail->next = node;
    list.tail = node;
    ++list.count;
    return 0;
}

bool takeHead(MessageList& list, void** data) {
    Node* node = list.head;
    if (node == nullptr) return false;
    list.head = node->next;
    if (list.head == nullptr) list.tail = nullptr;
    --list.count;
    *data = node->data;
    delete node;
    return true;
}

// Gives the guard back, then wakes the slot's waiters; passes the result through.
int releaseAndSignal(GuardLock& lock, int index, int result) {
    lock.unlock();
    signalChange(index);
    return result;
}

}  // namespace

int listCreate(int* index) {
    if (!poolsReady() || index == nullptr) return 3;
    GuardLock lock;
    for (int i = 0; i < kListSlots; ++i) {
        if (lists[i].inUse) continue;
        lists[i] = MessageList{};
        lists[i].capacity = kListCapacity;
        lists[i].inUse = true;
        *index = i;
        return releaseAndSignal(lock, i, 0);
    }
    return 4;
}

int listDestroy(int index) {
    if (!poolsReady()) return 1;
    GuardLock lock;
    if (!validSlot(index)) return 1;
    freeNodes(lists[index]);
    lists[index] = MessageList{};
    return releaseAndSignal(lock, index, 0);
}

int listPush(int index, void* data, uint16_t timeoutMs) {
    if (!poolsReady()) return 1;
    GuardLock lock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        if (!validSlot(index)) return 1;
        if (data == nullptr) return 3;
        MessageList& list = lists[index];
        if (list.count < list.capacity) {
            const int result = appendNode(list, data);
            return releaseAndSignal(lock, index, result);
        }
        if (timedOut) return 2;
        if (timeoutMs == kNoTimeLimit)
            waitForChange(lock, index);
        else
            timedOut = !waitForChange(lock, index, giveUp);
    }
}

int listAppend(int index, void* data) {
    if (!poolsReady()) return 1;
    GuardLock lock;
    if (!validSlot(index)) return 1;
    if (data == nullptr) return 3;
    const int result = appendNode(lists[index], data);
    return releaseAndSignal(lock, index, result);
}

int listPop(int index, void** data) {
    if (!poolsReady()) return 1;
    GuardLock lock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(kPopPatienceMs);
    bool timedOut = false;
    for (;;) {
        if (!validSlot(index)) return 1;
        if (data == nullptr) return 3;
        if (takeHead(lists[index], data)) return releaseAndSignal(lock, index, 0);
        if (timedOut) return 2;
        timedOut = !waitForChange(lock, index, giveUp);
    }
}

int listTryPop(int index, void** data) {
    if (!poolsReady()) return 1;
    GuardLock lock;
    if (!validSlot(index)) return 1;
    if (data == nullptr) return 3;
    if (!takeHead(lists[index], data)) return 2;
    return releaseAndSignal(lock, index, 0);
}

long listCount(int index) {
    if (!poolsReady()) return -1;
    GuardLock lock;
    if (!validSlot(index)) return -1;
    return static_cast<long>(lists[index].count);
}

uint32_t listPokeMark(int index) {
    if (!poolsReady()) return 0;
    GuardLock lock;
    return validSlot(index) ? lists[index].pokes : 0;
}

int listAwait(int index, uint32_t pokeMark, const std::atomic<bool>& keepWaiting, uint16_t limitMs) {
    if (!poolsReady()) return 1;
    GuardLock lock;
    if (!validSlot(index)) return 1;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(limitMs);
    while (validSlot(index) && lists[index].head == nullptr && lists[index].pokes == pokeMark && keepWaiting.load()) {
        if (limitMs == kNoTimeLimit)
            waitForChange(lock, index);
        else if (!waitForChange(lock, index, until))
            break;
    }
    return 0;
}

int listAwaitRoom(int index, const std::atomic<bool>* keepWaiting) {
    if (!poolsReady()) return 1;
    GuardLock lock;
    if (!validSlot(index)) return 1;
    while (validSlot(index) && lists[index].count >= lists[index].capacity &&
           (keepWaiting == nullptr || keepWaiting->load()))
        waitForChange(lock, index);
    return 0;
}

void listPoke(int index) {
    if (!poolsReady()) return;
    GuardLock lock;
    if (!validSlot(index)) return;
    ++lists[index].pokes;
    releaseAndSignal(lock, index, 0);
}

void listWakeAll() {
    if (!poolsReady()) return;
    {
        // Taking the guard once orders this wake-up after every test of a flag made under it.
        GuardLock lock;
    }
    for (int i = 0; i < kListSlots; ++i) signalChange(i);
}

bool clearListSlots() {
    for (auto& list : lists) list = MessageList{};
    if (conditions == nullptr) conditions = new (std::nothrow) ListConditions;
    return conditions != nullptr;
}

void destroyAllLists() {
    for (int i = 0; i < kListSlots; ++i) listDestroy(i);
}

int listsInUse() {
    if (!poolsReady()) return 0;
    GuardLock lock;
    int used = 0;
    for (const auto& list : lists) used += list.inUse ? 1 : 0;
    return used;
}

}  // namespace qmx
