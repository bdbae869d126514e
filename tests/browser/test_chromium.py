#!/usr/bin/env python3
"""Headless Chromium with the real extension and the real browser host, driven over its DevTools
pipe. chatgpt.com is on Chromium's built-in HTTPS list, hence the run's own certificate.

    test_chromium.py PATH-TO-KELVO-BROWSER-HOST PATH-TO-TABPROBE"""
import json
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import harness  # noqa: E402
from harness import CHAT_HOST, OTHER_HOST, fail, wait_for  # noqa: E402

EXTENSION_ID = "pgmjbcojmepaehhnhmebohgdkdknkpob"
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
            f"--load-extension={harness.SOURCE / 'browser-extension'}",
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
             if t["url"] == f"chrome-extension://{EXTENSION_ID}/background.js"), None))
        return self.evaluate(worker, expression)

    def allow_in_incognito(self):
        """What a user does on chrome://extensions: developer mode on, then "Allow in
        Incognito"; Chromium reloads the extension for it."""
        page = self.call("Target.createTarget", url="chrome://extensions")["targetId"]
        api = "chrome.developerPrivate"
        wait_for("chrome://extensions", lambda: self.evaluate(page, f"!!{api}"))
        self.evaluate(page, f"{api}.updateProfileConfiguration({{inDeveloperMode: true}})")
        self.evaluate(page, f"{api}.updateExtensionConfiguration("
                      f"{{extensionId: '{EXTENSION_ID}', incognitoAccess: true}})")
        wait_for("the extension to run again, allowed in incognito", lambda: self.evaluate(
            page, f"{api}.getExtensionInfo('{EXTENSION_ID}')"
            ".then(i => i.state === 'ENABLED' && i.incognitoAccess.isActive)"))
        self.call("Target.closeTarget", targetId=page)

    def open_tab(self, url):
        return self.in_worker(f"chrome.tabs.create({{url: {json.dumps(url)}}}).then(t => t.id)")

    def activate(self, tab):
        self.in_worker(f"chrome.tabs.update({tab}, {{active: true}})")

    def navigate(self, tab, url):
        self.in_worker(f"chrome.tabs.update({tab}, {{url: {json.dumps(url)}}})")

    def open_private_window(self, url):
        return self.open_window(url, "incognito: true, ")

    def open_window(self, url, kind=""):
        return self.in_worker(f"chrome.windows.create({{{kind}url: {json.dumps(url)}}})"
                              ".then(w => w.tabs[0].id)")

    def stop(self):
        os.write(self._out, b'{"id": 0, "method": "Browser.close"}\0')  # it may not answer
        wait_for("Chromium to end", lambda: self.process.poll() is not None, 15)


if __name__ == "__main__":
    sys.exit(harness.main("browser_chromium", "chromium", "chromium", Chromium))
