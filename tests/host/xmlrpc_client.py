#!/usr/bin/env python3
"""An independent XML-RPC client against the terminal's server.

usage: xmlrpc_client.py PORT STEP

Each step prints what it found, one "name value" line each, and exits 0
when every check held; a failed check prints "FAIL ..." and exits 1.
"""
import socket
import sys
import time
import xmlrpc.client

port = int(sys.argv[1])
step = sys.argv[2]
url = "http://127.0.0.1:%d/RPC2" % port
failed = False


def check(name, ok, detail=""):
    global failed
    print(("ok " if ok else "FAIL ") + name + (" " + repr(detail) if detail else ""), flush=True)
    failed = failed or not ok


def proxy():
    return xmlrpc.client.ServerProxy(url, allow_none=True)


def raw(request, timeout=5.0):
    """Send bytes on a connection of its own; what came back before it closed."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        s.sendall(request)
        s.shutdown(socket.SHUT_WR)
        got = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return got
            got += chunk
    except OSError as e:
        return got + (" (%s)" % e).encode()
    finally:
        s.close()


def post(body, extra=b""):
    return (b"POST /RPC2 HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\nConnection: close\r\n" + extra +
            b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


def wait_until(what, test, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        if test():
            return True
        time.sleep(0.1)
    check(what, False, "never")
    return False


if step == "methods":
    s = proxy()
    check("fldigi.name", s.fldigi.name() == "veltanorisk")
    check("fldigi.version", s.fldigi.version() != "")
    check("main.get_trx_state", s.main.get_trx_state() == "RX")
    start = s.text.get_rx_length()
    check("text.get_rx_length", isinstance(start, int))
    s.rx.get_data()
    # A contest logger's canned message: the text, the end mark, then keying.
    s.text.add_tx("\nCQ TEST DE N0CALL N0CALL ")
    s.text.add_tx("^r")
    s.main.tx()
    check("keyed", s.main.get_trx_state() == "TX")
    if wait_until("back to receive", lambda: s.main.get_trx_state() == "RX"):
        # The simulated line hears what it sent: the text comes back received.
        length = s.text.get_rx_length()
        text = s.text.get_rx(start, length - start)
        check("text.get_rx", isinstance(text, xmlrpc.client.Binary) and b"CQ TEST DE N0CALL N0CALL" in text.data,
              text)
        data = s.rx.get_data()
        check("rx.get_data", isinstance(data, xmlrpc.client.Binary) and b"CQ TEST DE N0CALL" in data.data,
              data)
        check("rx.get_data again", s.rx.get_data().data == b"")
    s.log.set_call("DL1ABC")
    check("log.get_call", s.log.get_call() == "DL1ABC")
    s.log.set_exchange("599 014")
    check("log.get_exchange", s.log.get_exchange() == "599 014")
    check("log.get_serial_number", s.log.get_serial_number() == "")
    check("rig.set_frequency", s.rig.set_frequency(14083000.0) == 0.0)
    check("rig.set_frequency again", s.rig.set_frequency(7045000.0) == 14083000.0)
    s.rig.set_mode("USB")
    s.rig.set_modes(["LSB", "USB", "RTTY"])
    check("modem.get_carrier", s.modem.get_carrier() == 2210)
    check("modem.set_carrier", s.modem.set_carrier(1500) == 2210)
    check("modem.get_carrier after", s.modem.get_carrier() == 1500)
    s.text.add_tx("QRZ?")
    s.text.clear_tx()
    try:
        s.main.explode()
        check("unknown method", False, "answered")
    except xmlrpc.client.Fault as f:
        check("unknown method", "no such method" in f.faultString, f.faultString)
    try:
        s.text.get_rx("a", "b")
        check("wrong arguments", False, "answered")
    except xmlrpc.client.Fault as f:
        check("wrong arguments", True)
    check("still serving", s.main.get_trx_state() == "RX")

elif step == "hostile":
    s = proxy()
    # A request larger than the server takes is refused whole.
    big = b"<?xml version='1.0'?><methodCall><methodName>text.add_tx</methodName><params><param><value>" + \
        b"R" * 200000 + b"</value></param></params></methodCall>"
    check("oversized request", raw(post(big)).startswith(b"HTTP/1.1 413"))
    check("endless head", raw(b"POST / HTTP/1.1\r\n" + b"X-Pad: " + b"a" * 20000 + b"\r\n\r\n")
          .startswith(b"HTTP/1.1 431"))
    check("no HTTP", raw(b"\x00\x01garbage\r\n\r\n").startswith(b"HTTP/1.1 400"))
    check("no XML-RPC", b"faultString" in raw(post(b"<methodCall><oops")))
    check("GET", raw(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n").startswith(b"HTTP/1.1 405"))
    # Peers that connect and never send, or stop half way, and a flood of
    # connections: the logger is still answered meanwhile.
    silent = [socket.create_connection(("127.0.0.1", port)) for _ in range(3)]
    half = socket.create_connection(("127.0.0.1", port))
    half.sendall(b"POST /RPC2 HTTP/1.1\r\nContent-Length: 500\r\n\r\n<?xml")
    flood = []
    for _ in range(40):
        try:
            flood.append(socket.create_connection(("127.0.0.1", port), timeout=2))
        except OSError:
            pass
    stream = socket.create_connection(("127.0.0.1", port))
    stream.setblocking(False)
    sent = 0
    end = time.time() + 2
    while time.time() < end and sent < 4 << 20:
        try:
            sent += stream.send(b"x" * 65536)
        except BlockingIOError:
            time.sleep(0.01)
        except OSError:
            break
    answered = 0
    for _ in range(5):
        try:
            answered += proxy().main.get_trx_state() == "RX"
        except Exception as e:
            print("call failed", e)
    check("answered beside the flood", answered == 5, answered)
    print("HOSTILE", flush=True)
    # Held open while the test looks at the screen.
    time.sleep(float(sys.argv[3]) if len(sys.argv) > 3 else 3)
    for c in silent + flood + [half, stream]:
        c.close()
    check("answered after", proxy().fldigi.name() == "veltanorisk")

sys.exit(1 if failed else 0)
