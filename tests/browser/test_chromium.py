#!/usr/bin/env python3
"""Headless Chromium with the real extension and the real browser host, driven through its
DevTools endpoints: what Kelvo sees of its tabs, its incognito windows, a host that dies or fails,
and the browser's end.

    test_chromium.py PATH-TO-KELVO-BROWSER-HOST PATH-TO-TABPROBE

chatgpt.com is on Chromium's built-in HTTPS list, so the pages are served over HTTPS with a
certificate of the run's own."""
import json
import os
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import harness  # noqa: E402
from devtools import Browser, Session  # noqa: E402
from harness import CHAT_HOST, OTHER_HOST, fail, wait_for  # noqa: E402

EXTENSION_ID = "pgmjbcojmepaehhnhmebohgdkdknkpob"
# Debian's /usr/bin/chromium is a launcher script that adds flags of its own.
CHROMIUM = "/usr/lib/chromium/chromium"


# What the extension makes of a tab's URL: an origin, or nothing.
ORIGINS = [
    ("https://user:secret@chatgpt.com:8443/c/1?q=2#part", "https://chatgpt.com:8443"),
    ("HTTP://ChatGPT.COM:80/", "http://chatgpt.com"),
    ("https://chatgpt.com:443/", "https://chatgpt.com"),
    ("http://[::1]:8080/x", "http://[::1]:8080"),
    ("https://bücher.example/", "https://xn--bcher-kva.example"),
    ("javascript:alert(1)", None),
    ("data:text/html,<p>x</p>", None),
    ("file:///etc/passwd", None),
    ("about:blank", None),
    ("chrome://extensions/", None),
    ("blob:https://chatgpt.com/0b5c", None),
    ("view-source:https://chatgpt.com/", None),
    ("", None),
    ("not a URL", None),
]


def chromium_binary():
    if os.access(CHROMIUM, os.X_OK):
        return CHROMIUM
    harness.require("chromium")
    return shutil.which("chromium")


def developer_call(session, method, argument):
    """Runs chrome.developerPrivate.METHOD(ARGUMENT) on chrome://extensions; fails on its error."""
    error = session.evaluate(
        f"new Promise(done => chrome.developerPrivate.{method}({argument}, "
        "() => done(chrome.runtime.lastError ? chrome.runtime.lastError.message : '')))")
    if error:
        fail(f"chrome.developerPrivate.{method}: {error}")


def extensions_page(devtools):
    """Opens chrome://extensions; returns its target once the page is ready."""
    page = devtools.new_tab("chrome://extensions")
    with devtools.session(page) as session:
        wait_for("chrome://extensions to load", lambda: session.evaluate(
            "document.readyState === 'complete' && !!chrome.developerPrivate"))
    return page


class Chromium:
    def __init__(self, run):
        self.run = run
        profile = run.root / "profile"
        run.host_manifest("chrome", profile / "NativeMessagingHosts")
        rules = f"MAP {CHAT_HOST} 127.0.0.1, MAP {OTHER_HOST} 127.0.0.1, MAP * ~NOTFOUND"
        self.process = run.start("chromium", [
            chromium_binary(), "--headless=new", "--no-sandbox", f"--user-data-dir={profile}",
            f"--load-extension={harness.SOURCE / 'browser-extension'}",
            "--remote-debugging-port=0", "--no-first-run", "--no-default-browser-check",
            "--password-store=basic", "--disable-dev-shm-usage", "--disable-breakpad",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-features=HttpsUpgrades", f"--host-resolver-rules={rules}",
            "--ignore-certificate-errors", "about:blank"])
        port_file = profile / "DevToolsActivePort"
        wait_for("Chromium's DevTools port", lambda: port_file.exists() and port_file.read_text(),
                 30, watch=self.running)
        self.devtools = Browser(port_file.read_text().split()[0])

    def running(self):
        if self.process.poll() is not None:
            fail(f"Chromium ended with status {self.process.returncode}")

    def browser_session(self):
        return Session(self.devtools._json("GET", "/json/version")["webSocketDebuggerUrl"])

    def target(self, target_id=None, url=None, kind="page"):
        for target in self.devtools.targets():
            if target["type"] == kind and (target["id"] == target_id or target["url"] == url):
                return target
        return None

    def allow_in_incognito(self):
        """What a user does on chrome://extensions: developer mode on, then "Allow in
        Incognito"; Chromium reloads the extension for it."""
        page = extensions_page(self.devtools)
        with self.devtools.session(page) as session:
            developer_call(session, "updateProfileConfiguration", "{inDeveloperMode: true}")
            developer_call(session, "updateExtensionConfiguration",
                           f"{{extensionId: '{EXTENSION_ID}', incognitoAccess: true}}")
            info = f"chrome.developerPrivate.getExtensionInfo('{EXTENSION_ID}')"
            wait_for("the extension to run again, allowed in incognito", lambda: session.evaluate(
                f"{info}.then(i => i.state === 'ENABLED' && i.incognitoAccess.isActive)"))
        self.devtools.close(page["id"])

    def extension_errors(self):
        """What the extension reported to Chromium's error console (developer mode is on)."""
        page = extensions_page(self.devtools)
        with self.devtools.session(page) as session:
            errors = session.evaluate(
                f"chrome.developerPrivate.getExtensionInfo('{EXTENSION_ID}')"
                ".then(i => i.runtimeErrors.map(e => e.message))")
        self.devtools.close(page["id"])
        return errors

    # What check_browser drives.

    def open_tab(self, url):
        return self.devtools.new_tab(url)["id"]

    def activate(self, tab):
        self.devtools.activate(tab)

    def navigate(self, tab, url):
        target = wait_for(f"the tab {tab}", lambda: self.target(target_id=tab))
        with self.devtools.session(target) as session:
            result = session.call("Page.navigate", url=url)
        if result.get("errorText"):
            fail(f"could not open {url}: {result['errorText']}")

    def worker(self):
        """A session with the extension's service worker."""
        return self.devtools.session(wait_for("the extension's service worker", lambda: next(
            (t for t in self.devtools.targets() if t["type"] == "service_worker"
             and t["url"].startswith(f"chrome-extension://{EXTENSION_ID}/")), None)))

    def check_origins(self):
        with self.worker() as session:
            seen = session.evaluate(f"{json.dumps([url for url, _ in ORIGINS])}.map(originOf)")
        for (url, expected), origin in zip(ORIGINS, seen):
            if origin != expected:
                fail(f"the extension makes {origin!r} of {url!r}, not {expected!r}")

    def open_private_window(self, url):
        # DevTools opens no incognito window of the default profile; the extension's own
        # windows API does, once the extension may run in incognito.
        with self.worker() as session:
            if not session.evaluate(f"chrome.windows.create({{incognito: true, url: "
                                    f"{json.dumps(url)}}}).then(w => w.incognito)"):
                fail("Chromium opened no incognito window")
        return wait_for("the incognito tab", lambda: self.target(url=url))["id"]

    def open_window(self, url):
        with self.browser_session() as session:
            return session.call("Target.createTarget", url=url, newWindow=True)["targetId"]

    def stop(self):
        errors = self.extension_errors()
        if errors:
            fail(f"the extension reported errors: {errors}")
        with self.browser_session() as session:
            session.call("Browser.close")
        wait_for("Chromium to end", lambda: self.process.poll() is not None, 15)


def test(host, tabprobe):
    with harness.Run("browser-chromium", host, tabprobe, "chromium", "chromium") as run:
        harness.require("openssl")
        port = run.serve(tls=True)
        run.step("Chromium starts with the extension, which starts the host")
        browser = Chromium(run)
        first = wait_for("the host's tab file", run.record, 30, watch=browser.running)
        if first[0] is not None:
            fail(f"the tab file holds {first[0]} while only about:blank is open")
        browser.allow_in_incognito()
        wait_for("the reloaded extension to start a new host", lambda: (
            (record := run.record()) and record[1] != first[1]), watch=browser.running)
        browser.check_origins()
        harness.check_browser(run, browser, "https", port)


if __name__ == "__main__":
    sys.exit(harness.main("browser_chromium", test))
