#!/usr/bin/env python3
"""test_browsers.py PATH-TO-KELVO-BROWSER-HOST PATH-TO-TABPROBE chromium|firefox: one browser of
the table below, headless, with the real extension and host, through the same steps, checked on
the tab file and on what Kelvo sees (tabprobe). Runs inside tests/support/desktop.sh --home, which
holds the logs; the first failed check ends it, and what it started is stopped."""
import contextlib
import json
import os
import pathlib
import signal
import socket
import subprocess
import sys
import time
import traceback

SOURCE = pathlib.Path(__file__).resolve().parent.parent.parent
CHAT_HOST, OTHER_HOST = "chatgpt.com", "other.test"


class Failure(Exception):
    pass


def fail(reason):
    raise Failure(reason)


def wait_for(what, condition, timeout=10.0, watch=lambda: None):
    """condition()'s first true value, polled every 20 ms; watch() may fail the run meanwhile."""
    deadline = time.monotonic() + timeout
    while not (value := condition()):
        watch()
        if time.monotonic() > deadline:
            fail(f"gave up after {timeout:g} s waiting for {what}")
        time.sleep(0.02)
    return value


def watch_for(seconds, watch):
    """Calls watch() every 20 ms for that long: for what must not happen."""
    deadline = time.monotonic() + seconds
    wait_for("the time to pass", lambda: time.monotonic() >= deadline, seconds + 1, watch)


def alive(pid):
    """Running: neither gone nor a zombie its parent has yet to reap."""
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Run:
    """One browser's run; stop() ends what it started."""

    def __init__(self, name, host, tabprobe, browser_key, application_id):
        self.host, self.tabprobe = pathlib.Path(host).resolve(), tabprobe
        self.application_id = application_id
        self.root = pathlib.Path(os.environ["KELVO_DESKTOP_DIR"]) / name
        self.root.mkdir()
        self.home = pathlib.Path(os.environ["HOME"])
        self.tab_file = pathlib.Path(os.environ["XDG_RUNTIME_DIR"], "kelvo", "tabs",
                                     f"{browser_key}.json")
        self.host_wrapper = self.root / "kelvo-browser-host"
        self.host_starts, self.host_fails = self.root / "host-starts", self.root / "host-fails"
        self._processes = []
        self.started = time.monotonic()
        self.env = dict(os.environ, LC_ALL="C.UTF-8")
        # Counts its starts, fails while host-fails exists, and otherwise becomes the real host
        # (the same process, so the host still sees the browser as its parent).
        self.host_log = self.root.parent / f"{name}-host.log"
        self.host_wrapper.write_text(
            f"#!/bin/sh\necho \"$$\" >>'{self.host_starts}'\n[ -e '{self.host_fails}' ] && exit 1\n"
            f"exec '{self.host}' \"$@\" 2>>'{self.host_log}'\n")
        self.host_wrapper.chmod(0o755)

    def stop(self):
        for process in reversed(self._processes):
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
        for pid in self.host_pids():
            if alive(pid := int(pid)) and pathlib.Path(f"/proc/{pid}/exe").resolve() == self.host:
                os.kill(pid, signal.SIGKILL)

    def start(self, name, argv, **kwargs):
        """A process in a process group of its own, its output in NAME.log beside the desktop's."""
        with open(self.root.parent / f"{name}.log", "ab") as log:
            process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True, **kwargs)
        self._processes.append(process)
        return process

    def step(self, text):
        print(f"[{time.monotonic() - self.started:6.1f} s] {text}", flush=True)

    def serve(self):
        """The page server for both test host names; sets self.port."""
        port_file = self.root / "port"
        server = self.start("server", [sys.executable, SOURCE / "tests" / "browser" / "serve.py",
                                       port_file])
        wait_for("the page server", port_file.exists, watch=lambda: server.poll() is None or fail(
            "the page server did not start"))
        self.port = int(port_file.read_text())

    def host_manifest(self, kind, folder):
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "kelvo.browser_host.json").write_bytes(subprocess.run(
            [SOURCE / "scripts" / "host-manifest", kind, self.host_wrapper],
            capture_output=True, check=True).stdout)

    def record(self):
        """The tab file as (origin, pid), or None when there is none or it is unreadable."""
        try:
            data = json.loads(self.tab_file.read_text())
            return data["origin"], data["pid"]
        except (OSError, ValueError, KeyError, TypeError):
            return None

    def probe(self):
        return subprocess.run([self.tabprobe, self.application_id], env=self.env, check=True,
                              capture_output=True, text=True, timeout=30).stdout.strip()

    def host_pids(self):
        return self.host_starts.read_text().split() if self.host_starts.exists() else []


def expect(run, origin, seen, what, watch=lambda: None, timeout=10):
    """The live host's pid, once the tab file holds origin from it and tabprobe says seen."""
    def current():
        record = run.record()
        return record and record[0] == origin and alive(record[1]) and record[1]

    try:
        pid = wait_for(f"{what}: the tab file to hold {origin}", current, timeout, watch)
    except Failure as failure:
        fail(f"{failure} (it holds {run.record()})")
    if (line := run.probe()) != seen:
        fail(f"{what}: tabprobe printed {line!r}, not {seen!r}")
    return pid


def kill_host(pid):
    """Kills the host; once the browser has reaped it, it has seen the port close."""
    os.kill(pid, signal.SIGKILL)
    wait_for(f"the browser to reap the killed host {pid}", lambda: not os.path.exists(
        f"/proc/{pid}"))


def check_browser(run, browser):
    """The steps both browsers go through. browser drives tabs: open_tab(url), activate(tab),
    navigate(tab, url), open_window(url, private=False), stop()."""
    chat, other = f"https://{CHAT_HOST}:{run.port}", f"https://{OTHER_HOST}:{run.port}"
    seen_chat = f"ChatGPT 网页 {CHAT_HOST} {chat}"
    first = wait_for("the host's tab file", run.record, 30, watch=browser.running)
    if first[0] is not None:
        fail(f"the tab file holds {first[0]} while only about:blank is open")

    run.step("tabs in a normal window")
    tab = browser.open_tab(f"{chat}/c/abc?q=private#part")
    expect(run, chat, seen_chat, "a tab on chatgpt.com")
    browser.open_tab(f"{other}/")
    expect(run, other, "none", "a tab on other.test")
    browser.activate(tab)
    expect(run, chat, seen_chat, "the chatgpt.com tab activated again")
    browser.navigate(tab, f"{other}/next")
    expect(run, other, "none", "the chatgpt.com tab navigated to other.test")

    run.step("a private window on chatgpt.com is no tab at all")

    def never_chat():
        if (record := run.record()) and record[0] == chat:
            fail("the tab file shows chatgpt.com while only a private window shows it")

    private = browser.open_window(f"{chat}/private", private=True)
    expect(run, None, "none", "the private window in front", watch=never_chat)
    browser.navigate(private, f"{chat}/private/next")
    watch_for(1.0, never_chat)
    window = browser.open_window(f"{chat}/again")
    host = expect(run, chat, seen_chat, "a new normal window on chatgpt.com")

    run.step("the host dies: the next event starts a new one")
    kill_host(host)
    browser.navigate(window, f"{other}/after")
    host = expect(run, other, "none", "a new host after the next event")

    run.step("a failing host is not started again and again; the event that waited still counts")
    run.host_fails.touch()
    starts = len(run.host_pids())
    kill_host(host)
    for round in range(5):
        browser.navigate(window, f"{chat if round % 2 == 0 else other}/round{round}")
    wait_for("an attempt to start the host again", lambda: len(run.host_pids()) > starts)

    def calm():
        if (attempts := len(run.host_pids()) - starts) > 3:
            fail(f"{attempts} attempts to start a failing host within a few seconds")

    watch_for(1.0, calm)
    run.host_fails.unlink()
    browser.navigate(window, f"{chat}/back")
    host = expect(run, chat, seen_chat, "the host back at the next event", calm, timeout=15)

    run.step("the browser ends: the host ends and removes the tab file")
    browser.stop()
    wait_for("the host to end with the browser", lambda: not alive(host), 15)
    wait_for("the host to remove the tab file", lambda: not run.tab_file.exists())
    if (errors := run.host_log.read_text()):
        fail(f"the host complained:\n{errors}")


CHROMIUM_ID = "pgmjbcojmepaehhnhmebohgdkdknkpob"
# Debian's /usr/bin/chromium is a launcher script that adds flags of its own.
CHROMIUM = "/usr/lib/chromium/chromium"

# What the extension makes of a tab's URL: an origin, or nothing.
ORIGINS = [
    ("https://user:secret@chatgpt.com:8443/c/1?q=2#part", "https://chatgpt.com:8443"),
    ("http://[::1]:8080/x", "http://[::1]:8080"),
    ("https://bücher.example/", "https://xn--bcher-kva.example"),
    ("javascript:alert(1)", None),
    ("not a URL", None),
]


class Chromium:
    def __init__(self, run):
        profile = run.root / "profile"
        run.host_manifest("chrome", profile / "NativeMessagingHosts")
        to_browser, from_browser = os.pipe(), os.pipe()
        rules = f"MAP {CHAT_HOST} 127.0.0.1, MAP {OTHER_HOST} 127.0.0.1, MAP * ~NOTFOUND"
        self.process = run.start("chromium", [
            CHROMIUM, "--headless=new", "--no-sandbox", f"--user-data-dir={profile}",
            f"--load-extension={SOURCE / 'browser-extension'}",
            "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
            "--password-store=basic", "--disable-dev-shm-usage", "--disable-breakpad",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-features=HttpsUpgrades", f"--host-resolver-rules={rules}",
            "--ignore-certificate-errors", "about:blank"], pass_fds=(3, 4),
            preexec_fn=lambda: (os.dup2(to_browser[0], 3), os.dup2(from_browser[1], 4)))
        os.close(to_browser[0])
        os.close(from_browser[1])
        self._out, self._in, self._buffer, self._id = to_browser[1], from_browser[0], b"", 0
        first = wait_for("the host's tab file", run.record, 30, watch=self.running)
        self.allow_in_incognito()
        wait_for("the reloaded extension to start a new host",
                 lambda: (record := run.record()) and record[1] != first[1], watch=self.running)
        with_origins = f"{json.dumps([url for url, _ in ORIGINS])}.map(originOf)"
        for (url, expected), origin in zip(ORIGINS, self.in_worker(with_origins)):
            if origin != expected:
                fail(f"the extension makes {origin!r} of {url!r}, not {expected!r}")

    def running(self):
        if self.process.poll() is not None:
            fail(f"Chromium ended with status {self.process.returncode}")

    def call(self, method, session=None, **params):
        """Sends one DevTools command (a NUL-ended JSON message) and returns its result."""
        self._id += 1
        message = {"id": self._id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._out, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self._buffer:
                self._buffer += os.read(self._in, 65536) or fail("Chromium closed its pipe")
            text, _, self._buffer = self._buffer.partition(b"\0")
            answer = json.loads(text)
            if answer.get("id") == self._id:
                return answer["result"] if "result" in answer else fail(f"{method}: {answer}")

    def evaluate(self, target, expression):
        """The value of a JavaScript expression in the target, once its promise settles."""
        session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        result = self.call("Runtime.evaluate", session, expression=expression,
                           awaitPromise=True, returnByValue=True)
        self.call("Target.detachFromTarget", sessionId=session)
        if "exceptionDetails" in result:
            fail(f"{expression} threw: {result['exceptionDetails']}")
        return result["result"].get("value")

    def in_worker(self, expression):
        """Evaluates in the extension's service worker: the tabs and windows API as it sees them."""
        worker = wait_for("the extension's service worker", lambda: next(
            (t["targetId"] for t in self.call("Target.getTargets")["targetInfos"]
             if t["url"] == f"chrome-extension://{CHROMIUM_ID}/background.js"), None))
        return self.evaluate(worker, expression)

    def allow_in_incognito(self):
        """Developer mode, then "Allow in Incognito" on chrome://extensions, which reloads it."""
        page = self.call("Target.createTarget", url="chrome://extensions")["targetId"]
        api = "chrome.developerPrivate"
        wait_for("chrome://extensions", lambda: self.evaluate(page, f"!!{api}"))
        self.evaluate(page, f"{api}.updateProfileConfiguration({{inDeveloperMode: true}})")
        self.evaluate(page, f"{api}.updateExtensionConfiguration("
                      f"{{extensionId: '{CHROMIUM_ID}', incognitoAccess: true}})")
        wait_for("the extension to run again, allowed in incognito", lambda: self.evaluate(
            page, f"{api}.getExtensionInfo('{CHROMIUM_ID}')"
            ".then(i => i.state === 'ENABLED' && i.incognitoAccess.isActive)"))
        self.call("Target.closeTarget", targetId=page)

    def open_tab(self, url):
        return self.in_worker(f"chrome.tabs.create({{url: {json.dumps(url)}}}).then(t => t.id)")

    def activate(self, tab):
        self.in_worker(f"chrome.tabs.update({tab}, {{active: true}})")

    def navigate(self, tab, url):
        self.in_worker(f"chrome.tabs.update({tab}, {{url: {json.dumps(url)}}})")

    def open_window(self, url, private=False):
        return self.in_worker(f"chrome.windows.create({{incognito: {json.dumps(private)}, "
                              f"url: {json.dumps(url)}}}).then(w => w.tabs[0].id)")

    def stop(self):
        os.write(self._out, b'{"id": 0, "method": "Browser.close"}\0')  # it may not answer
        wait_for("Chromium to end", lambda: self.process.poll() is not None, 15)


FIREFOX_ID = "tab-bridge@kelvo"

PREFERENCES = {
    # The unsigned extension, copied into the profile, runs without asking.
    "xpinstall.signatures.required": False,
    "extensions.autoDisableScopes": 0,
    "network.dns.localDomains": f"{CHAT_HOST},{OTHER_HOST}",
    "network.proxy.type": 0,
    "marionette.port": 0,
}


class Firefox:
    def __init__(self, run):
        profile = run.root / "profile"
        (profile / "extensions").mkdir(parents=True)
        subprocess.run([SOURCE / "scripts" / "pack-extension",
                        profile / "extensions" / f"{FIREFOX_ID}.xpi"], check=True)
        (profile / "user.js").write_text("".join(
            f"user_pref({json.dumps(name)}, {json.dumps(value)});\n"
            for name, value in PREFERENCES.items()))
        # What "Run in Private Windows" on the add-on's page stores.
        (profile / "extension-preferences.json").write_text(json.dumps(
            {FIREFOX_ID: {"permissions": ["internal:privateBrowsingAllowed"], "origins": []}}))
        run.host_manifest("firefox", run.home / ".mozilla" / "native-messaging-hosts")
        self.process = run.start("firefox", ["firefox-esr", "--headless", "--no-remote",
                                             "--marionette", "--profile", profile, "about:blank"])
        port_file = profile / "MarionetteActivePort"
        wait_for("Firefox's Marionette port", lambda: port_file.exists() and port_file.read_text(),
                 60, watch=self.running)
        self._socket = socket.create_connection(("127.0.0.1", int(port_file.read_text())), 30)
        self._buffer, self._id = b"", 0
        self._receive()  # the greeting
        self.call("WebDriver:NewSession", acceptInsecureCerts=True)  # the run's own certificate

    def running(self):
        if self.process.poll() is not None:
            fail(f"Firefox ended with status {self.process.returncode}")

    def call(self, command, **params):
        """Runs one Marionette command ("LENGTH:[0, id, command, params]"); returns its value."""
        self._id += 1
        body = json.dumps([0, self._id, command, params]).encode()
        self._socket.sendall(b"%d:%s" % (len(body), body))
        while (answer := self._receive())[:2] != [1, self._id]:
            pass
        if answer[2]:
            fail(f"{command}: {answer[2]}")
        return answer[3].get("value", answer[3])

    def _receive(self):
        while True:
            length, colon, rest = self._buffer.partition(b":")
            if colon and len(rest) >= int(length):
                self._buffer = rest[int(length):]
                return json.loads(rest[:int(length)])
            self._buffer += self._socket.recv(65536) or fail("Marionette closed the connection")

    def _open(self, kind, url, private=False):
        handle = self.call("WebDriver:NewWindow", type=kind, private=private)["handle"]
        self.navigate(handle, url)
        if not private:
            self._normal = handle
        return handle

    def open_tab(self, url):
        return self._open("tab", url)

    def activate(self, tab):
        self.call("WebDriver:SwitchToWindow", handle=tab, focus=True)

    def navigate(self, tab, url):
        self.activate(tab)
        self.call("WebDriver:Navigate", url=url)

    def open_window(self, url, private=False):
        if not private:  # a window opened from a private one would be private too
            self.activate(self._normal)
        return self._open("window", url, private)

    def stop(self):
        with contextlib.suppress(Exception):  # the connection may close before the answer comes
            self.call("Marionette:Quit", flags=["eForceQuit"])
        wait_for("Firefox to end", lambda: self.process.poll() is not None, 30)


# The browsers by name: key of the tab file, application id, driver.
BROWSERS = {"chromium": ("chromium", "chromium", Chromium),
            "firefox": ("firefox", "firefox-esr", Firefox)}


def main(host, tabprobe, name):
    # Stopped from outside (a time limit, Ctrl+C): the browser is stopped too.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda number, _: fail(f"stopped by signal {number}"))
    browser_key, application_id, browser = BROWSERS[name]
    run = Run(name, host, tabprobe, browser_key, application_id)
    try:
        run.serve()
        run.step(f"{name}: the browser starts with the extension, which starts the host")
        check_browser(run, browser(run))
    except Exception as error:
        if not isinstance(error, Failure):
            traceback.print_exc()
        print(f"FAIL: {name}: {error}", file=sys.stderr)
        return 1
    finally:
        run.stop()
    print(f"ok: {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
