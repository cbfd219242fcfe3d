#!/usr/bin/python3
"""pyserial's own RFC 2217 server (serial.rfc2217.PortManager) on loopback,
in front of the serial port URL given, for one client.

The port behind it is opened through pyserial's client: zantor-sim --wired
on its network port gives the simulated board's DTR and RTS, which a
pseudo-terminal cannot carry. Its board drives no CTS, DSR, RI or CD, and the
simulator sends no modem state, so those read as off here. Prints the
server's own port name, then serves one connection and ends when the client
goes.

    pyserial_rfc2217_server.py rfc2217://127.0.0.1:4001
"""
import socket
import sys
import threading

import serial
import serial.rfc2217


class WiredPort(serial.rfc2217.Serial):
    cts = dsr = ri = cd = property(lambda self: False)


def serve(port_url):
    port = WiredPort(port_url, baudrate=19200, timeout=0.05)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    print("rfc2217://127.0.0.1:%d" % listener.getsockname()[1], flush=True)
    try:
        client, _ = listener.accept()
    except socket.timeout:
        sys.exit("no client within 30 s")
    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    write_lock = threading.Lock()

    class Connection:
        def write(self, data):
            with write_lock:
                client.sendall(data)

    manager = serial.rfc2217.PortManager(port, Connection())
    done = threading.Event()

    def port_to_client():
        # Bounded by the port's timeout: the loop sees `done` at least every 50 ms.
        while not done.is_set():
            try:
                data = port.read(port.in_waiting or 1)
            except serial.SerialException as error:
                print("server: %s" % error, file=sys.stderr, flush=True)
                break
            if data:
                try:
                    Connection().write(b"".join(manager.escape(data)))
                except OSError:
                    break
        done.set()

    reader = threading.Thread(target=port_to_client, daemon=True)
    reader.start()
    try:
        while True:
            data = client.recv(4096)
            if not data:
                break
            port.write(b"".join(manager.filter(data)))
    except (OSError, serial.SerialException) as error:
        print("server: %s" % error, file=sys.stderr, flush=True)
    done.set()
    reader.join(2)
    client.close()
    port.close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    serve(sys.argv[1])
