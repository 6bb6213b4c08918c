#!/usr/bin/python3
"""A stand-in for the system's Bluetooth service (bluetoothd) on a private message bus.

It serves the part of the org.bluez interface the program uses: the object tree (ObjectManager),
one adapter (Adapter1: Powered, Discovering, StartDiscovery, StopDiscovery), devices (Device1:
ConnectProfile, DisconnectProfile, Pair, Connected, Paired, RSSI), ProfileManager1 and
AgentManager1. ConnectProfile of the Serial Port Profile calls the registered profile's
NewConnection with one end of a socket pair; the other end carries the headset simulator's stream
(the terminal given with --headset, as `headset-sim --print-path` prints it) both ways.

Commands on standard input, one a line, change it while it runs (see COMMANDS). Every call it gets
and every answer it has is written to standard output as one line, so that a test can wait for it.

Usage: standin_bluetoothd.py --bus ADDRESS [options]   (see --help)
"""
import argparse
import fcntl
import os
import socket
import sys
import termios
import tty

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BLUEZ = "org.bluez"
SPP_UUID = "00001101-0000-1000-8000-00805f9b34fb"
ADAPTER_PATH = "/org/bluez/hci0"
ADAPTER_IFACE = "org.bluez.Adapter1"
DEVICE_IFACE = "org.bluez.Device1"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
OM_IFACE = "org.freedesktop.DBus.ObjectManager"

COMMANDS = """
  power on|off          the adapter's Powered property
  close-link            close our end of the serial link (the headset side hangs up)
  drop-link             ask the profile to disconnect (RequestDisconnection), then close the link
  silence               stop passing the headset's bytes on (the link stays open)
  offer-again           offer the connected device's link a second time (should be refused)
  offer-other           offer a link for another known device (should be refused)
  offer-pipe            offer the connected device a pipe instead of a socket (should be refused)
  appear ADDRESS NAME   a device appears (as discovery finds one)
  vanish ADDRESS        a device is removed
  fail N ERROR [TEXT]   the next N ConnectProfile calls fail with ERROR (and TEXT)
  delay SECONDS         ConnectProfile waits this long before connecting
"""


def say(*words):
    print(" ".join(str(w) for w in words), flush=True)


def device_path(address):
    return ADAPTER_PATH + "/dev_" + address.upper().replace(":", "_")


class BluezError(dbus.DBusException):
    def __init__(self, name, text=""):
        super().__init__(text)
        self._dbus_error_name = name


class PropertyObject(dbus.service.Object):
    """An object with one interface whose properties are served through org.freedesktop.DBus.Properties."""

    def __init__(self, bus, path, iface, props):
        super().__init__(bus, path)
        self.iface = iface
        self.props = props

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, iface, name):
        if iface != self.iface or name not in self.props:
            raise BluezError("org.freedesktop.DBus.Error.InvalidArgs", name)
        return self.props[name]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return self.props if iface == self.iface else {}

    @dbus.service.method(PROPS_IFACE, in_signature="ssv")
    def Set(self, iface, name, value):
        if iface != self.iface or name not in self.props:
            raise BluezError("org.freedesktop.DBus.Error.InvalidArgs", name)
        say("Set", self.iface, name, value)
        self.on_set(name, value)

    def on_set(self, name, value):
        self.change(name, value)

    @dbus.service.signal(PROPS_IFACE, signature="sa{sv}as")
    def PropertiesChanged(self, iface, changed, invalidated):
        pass

    def change(self, name, value):
        self.props[name] = value
        self.PropertiesChanged(self.iface, {name: value}, [])


class Adapter(PropertyObject):
    def __init__(self, service, powered):
        super().__init__(service.bus, ADAPTER_PATH, ADAPTER_IFACE, {
            "Address": dbus.String("00:AA:01:00:00:01"),
            "Name": dbus.String("stand-in"),
            "Alias": dbus.String("stand-in"),
            "Powered": dbus.Boolean(powered),
            "Discovering": dbus.Boolean(False),
            "Pairable": dbus.Boolean(True),
        })
        self.service = service

    @dbus.service.method(ADAPTER_IFACE)
    def StartDiscovery(self):
        say("StartDiscovery")
        if not self.props["Powered"]:
            raise BluezError("org.bluez.Error.NotReady", "Resource Not Ready")
        self.change("Discovering", dbus.Boolean(True))
        for address, name in self.service.nearby:
            GLib.timeout_add(200, self.service.add_device, address, name, False)
        self.service.nearby = []

    @dbus.service.method(ADAPTER_IFACE)
    def StopDiscovery(self):
        say("StopDiscovery")
        self.change("Discovering", dbus.Boolean(False))

    @dbus.service.method(ADAPTER_IFACE, in_signature="o")
    def RemoveDevice(self, path):
        say("RemoveDevice", path)
        self.service.remove_device(str(path))


class Device(PropertyObject):
    def __init__(self, service, address, name, paired):
        super().__init__(service.bus, device_path(address), DEVICE_IFACE, {
            "Address": dbus.String(address.upper()),
            "Name": dbus.String(name),
            "Alias": dbus.String(name),
            "Adapter": dbus.ObjectPath(ADAPTER_PATH),
            "Paired": dbus.Boolean(paired),
            "Trusted": dbus.Boolean(False),
            "Connected": dbus.Boolean(False),
            "RSSI": dbus.Int16(-52),
            "UUIDs": dbus.Array([SPP_UUID], signature="s"),
        })
        self.service = service

    @dbus.service.method(DEVICE_IFACE, in_signature="s", async_callbacks=("reply", "error"))
    def ConnectProfile(self, uuid, reply, error):
        say("ConnectProfile", self.props["Address"], uuid)
        self.service.connect_profile(self, str(uuid), reply, error)

    @dbus.service.method(DEVICE_IFACE, in_signature="s")
    def DisconnectProfile(self, uuid):
        say("DisconnectProfile", self.props["Address"], uuid)
        self.service.close_link()

    @dbus.service.method(DEVICE_IFACE, async_callbacks=("reply", "error"))
    def Pair(self, reply, error):
        say("Pair", self.props["Address"])
        self.service.pair(self, reply, error)

    @dbus.service.method(DEVICE_IFACE)
    def CancelPairing(self):
        say("CancelPairing", self.props["Address"])


class Manager(dbus.service.Object):
    def __init__(self, service):
        super().__init__(service.bus, "/org/bluez")
        self.service = service

    @dbus.service.method("org.bluez.ProfileManager1", in_signature="osa{sv}", sender_keyword="sender")
    def RegisterProfile(self, path, uuid, options, sender):
        say("RegisterProfile", path, uuid, "Role=" + str(options.get("Role", "")))
        if str(uuid) in self.service.profiles:
            raise BluezError("org.bluez.Error.AlreadyExists", "Already Exists")
        self.service.profiles[str(uuid)] = (sender, str(path))

    @dbus.service.method("org.bluez.ProfileManager1", in_signature="o")
    def UnregisterProfile(self, path):
        say("UnregisterProfile", path)
        for uuid, (_, p) in list(self.service.profiles.items()):
            if p == str(path):
                del self.service.profiles[uuid]

    @dbus.service.method("org.bluez.AgentManager1", in_signature="os", sender_keyword="sender")
    def RegisterAgent(self, path, capability, sender):
        say("RegisterAgent", path, capability)
        self.service.agent = (sender, str(path))

    @dbus.service.method("org.bluez.AgentManager1", in_signature="o")
    def UnregisterAgent(self, path):
        say("UnregisterAgent", path)
        self.service.agent = None

    @dbus.service.method("org.bluez.AgentManager1", in_signature="o")
    def RequestDefaultAgent(self, path):
        say("RequestDefaultAgent", path)


class Root(dbus.service.Object):
    def __init__(self, service):
        super().__init__(service.bus, "/")
        self.service = service

    @dbus.service.method(OM_IFACE, out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        return self.service.managed_objects()

    @dbus.service.signal(OM_IFACE, signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, interfaces):
        pass

    @dbus.service.signal(OM_IFACE, signature="oas")
    def InterfacesRemoved(self, path, interfaces):
        pass


class Service:
    def __init__(self, args):
        self.args = args
        self.bus = dbus.bus.BusConnection(args.bus)
        self.profiles = {}
        self.agent = None
        self.devices = {}
        self.nearby = [tuple(d.split("=", 1)) for d in args.nearby]
        self.failures = []
        self.delay = args.connect_delay
        self.link = None      # (our socket end, headset terminal descriptor, watch ids)
        self.linked = None    # the device whose link is up
        self.silent = False
        self.root = Root(self)
        self.manager = Manager(self)
        self.adapter = Adapter(self, args.adapter == "on") if args.adapter != "none" else None
        for entry in args.device:
            address, name, paired = (entry.split("=") + ["paired"])[:3]
            self.add_device(address, name, paired == "paired", announce=False)
        self.name = dbus.service.BusName(BLUEZ, self.bus)
        GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, self.on_command)

    def managed_objects(self):
        objects = {}
        if self.adapter:
            objects[dbus.ObjectPath(ADAPTER_PATH)] = {ADAPTER_IFACE: self.adapter.props}
            for device in self.devices.values():
                objects[dbus.ObjectPath(device.__dbus_object_path__)] = {DEVICE_IFACE: device.props}
        return objects

    def add_device(self, address, name, paired, announce=True):
        if self.adapter is None:
            return False
        device = Device(self, address, name, paired)
        self.devices[address.upper()] = device
        if announce:
            self.root.InterfacesAdded(dbus.ObjectPath(device.__dbus_object_path__), {DEVICE_IFACE: device.props})
            say("appeared", address)
        return False

    def remove_device(self, path):
        for address, device in list(self.devices.items()):
            if device.__dbus_object_path__ == path:
                device.remove_from_connection()
                del self.devices[address]
                self.root.InterfacesRemoved(dbus.ObjectPath(path), [DEVICE_IFACE])
                say("vanished", address)

    # ----- the serial link -----

    def profile_proxy(self, uuid):
        sender, path = self.profiles[uuid]
        return dbus.Interface(self.bus.get_object(sender, path, introspect=False), "org.bluez.Profile1")

    def connect_profile(self, device, uuid, reply, error):
        if not self.adapter.props["Powered"]:
            error(BluezError("org.bluez.Error.NotReady", "Resource Not Ready"))
            return
        if uuid not in self.profiles:
            error(BluezError("org.bluez.Error.NotAvailable", "Operation currently not available"))
            return
        if self.failures:
            name, text = self.failures.pop(0)
            GLib.timeout_add(int(self.delay * 1000), lambda: error(BluezError(name, text)) and False)
            say("failing", name)
            return
        GLib.timeout_add(int(self.delay * 1000), self.offer_link, device, uuid, reply, error)

    def offer_link(self, device, uuid, reply, error):
        self.close_link()
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        terminal = os.open(self.args.headset, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(terminal)
        termios.tcflush(terminal, termios.TCIFLUSH)
        ours.setblocking(False)
        watches = [GLib.io_add_watch(terminal, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, self.from_headset),
                   GLib.io_add_watch(ours.fileno(), GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, self.to_headset)]
        self.link = (ours, terminal, watches)
        self.silent = False
        path = dbus.ObjectPath(device.__dbus_object_path__)

        def accepted():
            say("NewConnection accepted", device.props["Address"])
            self.linked = device
            device.change("Connected", dbus.Boolean(True))
            reply()

        def refused(e):
            say("NewConnection refused", e.get_dbus_name())
            self.close_link()
            error(BluezError("org.bluez.Error.Failed", "Profile refused the connection"))

        self.profile_proxy(uuid).NewConnection(path, dbus.types.UnixFd(theirs.fileno()), dbus.Dictionary({}, signature="sv"),
                                               reply_handler=accepted, error_handler=refused)
        theirs.close()  # the message holds its own copy
        return False

    def from_headset(self, fd, condition):
        if not self.link:
            return False
        try:
            data = os.read(fd, 4096)
        except BlockingIOError:
            return True
        except OSError:
            data = b""
        if not data:
            say("headset terminal closed")
            self.close_link()
            return False
        if not self.silent:
            try:
                self.link[0].send(data)
            except (BlockingIOError, OSError):
                pass
        return True

    def to_headset(self, fd, condition):
        if not self.link:
            return False
        try:
            data = self.link[0].recv(4096)
        except BlockingIOError:
            return True
        except OSError:
            data = b""
        if not data:
            say("link closed by the program")
            self.close_link()
            return False
        os.write(self.link[1], data)
        return True

    def close_link(self):
        if not self.link:
            return
        ours, terminal, watches = self.link
        self.link = None
        for w in watches:
            GLib.source_remove(w)
        ours.close()
        os.close(terminal)
        say("link closed")
        if self.linked:
            self.linked.change("Connected", dbus.Boolean(False))
            self.linked = None

    def offer_extra(self, what):
        uuid = SPP_UUID
        if uuid not in self.profiles:
            say("offer", what, "no profile")
            return
        target = self.linked
        if what == "other":
            target = next((d for d in self.devices.values() if d is not self.linked), None)
        if target is None:
            say("offer", what, "no device")
            return
        if what == "pipe":
            read_end, write_end = os.pipe()
            fd, spare = read_end, write_end
        else:
            a, b = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
            fd, spare = a.detach(), b.detach()
        path = dbus.ObjectPath(target.__dbus_object_path__)

        def done(*_):
            say("offer", what, "accepted")
            os.close(spare)

        def refused(e):
            say("offer", what, "refused", e.get_dbus_name())
            os.close(spare)

        self.profile_proxy(uuid).NewConnection(path, dbus.types.UnixFd(fd), dbus.Dictionary({}, signature="sv"),
                                               reply_handler=done,
                                               error_handler=refused)
        os.close(fd)

    # ----- pairing -----

    def pair(self, device, reply, error):
        if device.props["Paired"]:
            error(BluezError("org.bluez.Error.AlreadyExists", "Already Exists"))
            return
        if self.agent is None:
            error(BluezError("org.bluez.Error.AuthenticationFailed", "No agent"))
            return
        sender, path = self.agent
        agent = dbus.Interface(self.bus.get_object(sender, path, introspect=False), "org.bluez.Agent1")

        def answered(pin):
            say("PIN", device.props["Address"], pin)
            if str(pin) == self.args.pin:
                device.change("Paired", dbus.Boolean(True))
                say("paired", device.props["Address"])
                reply()
            else:
                error(BluezError("org.bluez.Error.AuthenticationFailed", "Authentication Failed"))

        def no_pin(e):
            say("PIN refused", e.get_dbus_name())
            error(BluezError("org.bluez.Error.AuthenticationRejected", "Authentication Rejected"))

        agent.RequestPinCode(dbus.ObjectPath(device.__dbus_object_path__), reply_handler=answered,
                             error_handler=no_pin, timeout=120)

    # ----- commands -----

    def on_command(self, fd, condition):
        line = sys.stdin.readline()
        if not line:
            return False
        words = line.split()
        if not words:
            return True
        say("command", *words)
        command, rest = words[0], words[1:]
        if command == "power" and self.adapter:
            self.adapter.change("Powered", dbus.Boolean(rest[0] == "on"))
        elif command == "close-link":
            self.close_link()
        elif command == "drop-link":
            if self.linked and SPP_UUID in self.profiles:
                self.profile_proxy(SPP_UUID).RequestDisconnection(
                    dbus.ObjectPath(self.linked.__dbus_object_path__), reply_handler=lambda: None,
                    error_handler=lambda e: None)
            self.close_link()
        elif command == "silence":
            self.silent = True
        elif command.startswith("offer-"):
            self.offer_extra(command[len("offer-"):])
        elif command == "appear":
            self.add_device(rest[0], " ".join(rest[1:]), False)
        elif command == "vanish":
            self.remove_device(device_path(rest[0]))
        elif command == "fail":
            self.failures += [(rest[1], " ".join(rest[2:]))] * int(rest[0])
        elif command == "delay":
            self.delay = float(rest[0])
        return True


def main():
    parser = argparse.ArgumentParser(description=__doc__, epilog="Commands on standard input:" + COMMANDS,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bus", required=True, help="the private bus's address")
    parser.add_argument("--adapter", choices=["on", "off", "none"], default="on")
    parser.add_argument("--device", action="append", default=[],
                        help="a known device ADDRESS=NAME[=paired|unpaired] (default paired)")
    parser.add_argument("--nearby", action="append", default=[],
                        help="a device ADDRESS=NAME that discovery finds")
    parser.add_argument("--headset", default="", help="the headset simulator's terminal")
    parser.add_argument("--connect-delay", type=float, default=0.0, help="seconds before ConnectProfile connects")
    parser.add_argument("--pin", default="0000", help="the PIN the devices want")
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    Service(args)
    say("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
