#!/usr/bin/python3
"""Drives a headless chromium over its DevTools protocol.

    browser_form.py form <page url> <file to upload> <key to delete>
        opens the library page, uploads a file with the page's form, then presses the Delete
        button of one row; prints the row links and the document title after each step.
    browser_form.py visit <url>
        opens a page (or what the address answers) and waits until its title is "done", or
        until the address turns out to be a download or the page stops; prints how it went
        and the last title.
    browser_form.py download <url> <folder>
        opens an address that answers with a download and lets it be saved into the folder;
        prints the name the browser chose and the files the folder holds then.

Prints one JSON object."""
import asyncio
import json
import os
import sys

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from headless_chromium import headless_chromium  # noqa: E402

# Settles once the page's title reads "done".
TITLE_DONE = """new Promise(done => {
    const check = () => { if (document.title === "done") { done(true); return true; } return false; };
    if (!check())
        new MutationObserver(check).observe(document, {subtree: true, childList: true, characterData: true});
})"""


class Page:
    def __init__(self, ws):
        self.ws, self.next_id, self.events = ws, 0, []

    async def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        await self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            message = json.loads(await self.ws.recv())
            if message.get("id") == my_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    async def wait_for(self, event):
        await self.next_event(event)

    async def next_event(self, event):
        """The next message of the event, its parameters and all."""
        while True:
            for i, message in enumerate(self.events):
                if message.get("method") == event:
                    del self.events[: i + 1]
                    return message
            self.events.append(json.loads(await asyncio.wait_for(self.ws.recv(), 60)))

    async def evaluate(self, expression):
        result = await self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result["result"].get("value")

    async def state(self):
        return {
            "title": await self.evaluate("document.title"),
            "links": await self.evaluate(
                "Array.from(document.querySelectorAll('tr td:first-child a')).map(a => a.getAttribute('href'))"),
        }

    async def press(self, expression):
        """Clicks what the expression finds and waits for the page the form's answer makes."""
        self.events.clear()
        await self.evaluate(expression + ".click()")
        await self.wait_for("Page.loadEventFired")


async def drive(ws_url, page_url, upload, key):
    async with websockets.connect(ws_url, max_size=None) as ws:
        page = Page(ws)
        await page.call("Page.enable")
        await page.call("Page.navigate", url=page_url)
        await page.wait_for("Page.loadEventFired")
        report = {"opened": await page.state()}
        document = await page.call("DOM.getDocument")
        node = await page.call("DOM.querySelector", nodeId=document["root"]["nodeId"], selector="#file")
        await page.call("DOM.setFileInputFiles", files=[upload], nodeId=node["nodeId"])
        await page.press("document.getElementById('button')")
        report["uploaded"] = await page.state()
        await page.press(f"document.querySelector('input[name=delp][value=\"{key}\"]').form"
                         ".querySelector('input[type=submit]')")
        report["deleted"] = await page.state()
        return report


async def visit(ws_url, url):
    async with websockets.connect(ws_url, max_size=None) as ws:
        page = Page(ws)
        await page.call("Page.enable")
        # What would be saved is not: the report says a download began.
        await page.call("Browser.setDownloadBehavior", behavior="deny")
        navigated = await page.call("Page.navigate", url=url)
        report = {"error": navigated.get("errorText", "")}
        if not report["error"]:
            await page.wait_for("Page.loadEventFired")
            # The page's own work (its forms and fetches) ends by setting its title.
            try:
                await asyncio.wait_for(page.call("Runtime.evaluate", awaitPromise=True, expression=TITLE_DONE), 60)
            except asyncio.TimeoutError:
                pass
        report["title"] = await page.evaluate("document.title")
        report["location"] = await page.evaluate("location.href")
        return report


async def download(ws_url, url, folder):
    async with websockets.connect(ws_url, max_size=None) as ws:
        page = Page(ws)
        await page.call("Page.enable")
        await page.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=folder, eventsEnabled=True)
        await page.call("Page.navigate", url=url)
        begun = await page.next_event("Browser.downloadWillBegin")
        while True:
            progress = await page.next_event("Browser.downloadProgress")
            if progress["params"]["state"] != "inProgress":
                break
        return {"suggested": begun["params"]["suggestedFilename"], "state": progress["params"]["state"],
                "files": sorted(os.listdir(folder))}


def main():
    command = sys.argv[1]
    try:
        with headless_chromium() as ws_url:
            if command == "form":
                page_url, upload, key = sys.argv[2:5]
                report = asyncio.run(drive(ws_url, page_url, os.path.abspath(upload), key))
            elif command == "download":
                report = asyncio.run(download(ws_url, sys.argv[2], os.path.abspath(sys.argv[3])))
            else:
                report = asyncio.run(visit(ws_url, sys.argv[2]))
    except RuntimeError as error:
        sys.exit(str(error))
    print(json.dumps(report))


if __name__ == "__main__":
    main()
