"""Starts a headless chromium for a test and talks to it over its DevTools protocol.

Every test that drives a browser starts it here, so that none of them reaches past the
machine: left to itself, a fresh chromium looks up and calls its maker's services (updates,
sign-in, field trials) within seconds. Names other than 127.0.0.1 resolve to nothing."""
import contextlib
import json
import re
import shutil
import subprocess
import tempfile
import urllib.request

CHROMIUM = "/usr/bin/chromium"

# Kept in step with the web engine's flags in tests/support/TestMain.cpp.
QUIET_FLAGS = [
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-default-browser-check",
    "--disable-domain-reliability",
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
]


@contextlib.contextmanager
def headless_chromium():
    """Yields the DevTools address of the browser's first page; the browser and its profile
    are gone when the block ends."""
    profile = tempfile.mkdtemp(prefix="chromium-profile-")
    browser = subprocess.Popen(
        [CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", *QUIET_FLAGS,
         "--remote-debugging-port=0", f"--user-data-dir={profile}", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        for line in browser.stderr:
            found = re.search(r"DevTools listening on (ws://[^\s]+)", line)
            if found:
                break
        else:
            raise RuntimeError("chromium gave no DevTools address")
        port = re.search(r":(\d+)/", found.group(1)).group(1)
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as answer:
            targets = [t for t in json.load(answer) if t["type"] == "page"]
        yield targets[0]["webSocketDebuggerUrl"]
    finally:
        browser.terminate()
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
        shutil.rmtree(profile, ignore_errors=True)
