# SPDX-License-Identifier: GPL-3.0-or-later
"""A small driver of a headless Chromium over its DevTools protocol (python3-websocket)."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time

import websocket


class BrowserError(Exception):
    pass


class Chromium:
    """One headless Chromium with a throwaway profile and one page, attached in flat mode."""

    def __init__(self, executable, width=1280, height=800):
        self.profile = tempfile.mkdtemp(prefix='tallowby-chromium-')
        args = [executable, '--headless=new', '--remote-debugging-port=0', '--user-data-dir=' + self.profile,
                '--no-first-run', '--no-default-browser-check', '--disable-gpu', '--disable-extensions',
                '--disable-background-networking', '--disable-sync', '--mute-audio', '--hide-scrollbars',
                '--window-size=%d,%d' % (width, height), 'about:blank']
        if os.geteuid() == 0:
            args.append('--no-sandbox')  # Chromium refuses its sandbox as root
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.socket = websocket.create_connection(self._endpoint(), suppress_origin=True, timeout=30)
        self.next_id = 0
        self.events = []
        targets = self.send('Target.getTargets')['targetInfos']
        page = next((t for t in targets if t['type'] == 'page'), None)
        target = page['targetId'] if page else self.send('Target.createTarget', url='about:blank')['targetId']
        self.session = self.send('Target.attachToTarget', targetId=target, flatten=True)['sessionId']
        for domain in ('Page', 'Runtime', 'Network'):
            self.call(domain + '.enable')

    def _endpoint(self):
        # The browser writes its port and path to DevToolsActivePort once it listens.
        marker = os.path.join(self.profile, 'DevToolsActivePort')
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise BrowserError('chromium ended at start: ' + self.process.stderr.read().decode(errors='replace'))
            try:
                with open(marker) as f:
                    port, path = f.read().split('\n')[:2]
                if port and path:
                    return 'ws://127.0.0.1:%s%s' % (port, path)
            except (OSError, ValueError):
                pass
            time.sleep(0.05)
        raise BrowserError('chromium did not open its DevTools port within 30 s')

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    # --- protocol ---

    def send(self, method, session=None, **params):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params}
        if session:
            message['sessionId'] = session
        self.socket.send(json.dumps(message))
        while True:
            answer = json.loads(self.socket.recv())
            if answer.get('id') == self.next_id:
                if 'error' in answer:
                    raise BrowserError('%s: %s' % (method, answer['error'].get('message')))
                return answer.get('result', {})
            if 'method' in answer:
                self.events.append(answer)

    def call(self, method, **params):
        """A command to the page."""
        return self.send(method, session=self.session, **params)

    # --- the page ---

    def evaluate(self, expression):
        """The value of a script in the page (awaited when it is a promise)."""
        result = self.call('Runtime.evaluate', expression=expression, awaitPromise=True, returnByValue=True)
        if 'exceptionDetails' in result:
            details = result['exceptionDetails']
            text = details.get('exception', {}).get('description') or details.get('text')
            raise BrowserError('script failed: %s\n%s' % (text, expression))
        return result['result'].get('value')

    def navigate(self, url):
        self.events = []
        self.call('Page.navigate', url=url)
        self.wait_for('document.readyState === "complete" && location.href !== "about:blank"', 'the page to load')

    def wait_for(self, expression, what, timeout=20):
        """Waits until a script in the page is true; fails naming `what`."""
        deadline = time.monotonic() + timeout
        last_error = None
        while time.monotonic() < deadline:
            try:
                if self.evaluate('!!(%s)' % expression):
                    return
            except BrowserError as e:
                last_error = e
            time.sleep(0.05)
        raise BrowserError('waited %d s for %s%s' % (timeout, what, '; last error: %s' % last_error if last_error else ''))

    def click(self, selector):
        self.evaluate('(() => { const e = document.querySelector(%s); if (!e) throw new Error("no element " + %s);'
                      ' e.click(); })()' % (json.dumps(selector), json.dumps(selector)))

    def set_value(self, selector, value):
        self.evaluate('(() => { const e = document.querySelector(%s); if (!e) throw new Error("no element " + %s);'
                      ' e.value = %s; e.dispatchEvent(new Event("input", {bubbles: true}));'
                      ' e.dispatchEvent(new Event("change", {bubbles: true})); })()'
                      % (json.dumps(selector), json.dumps(selector), json.dumps(value)))

    def text(self, selector):
        return self.evaluate('(document.querySelector(%s) || {}).textContent || ""' % json.dumps(selector))

    def size(self, width, height, mobile):
        self.call('Emulation.setDeviceMetricsOverride', width=width, height=height, deviceScaleFactor=1,
                  mobile=mobile)

    def screenshot(self, path):
        data = self.call('Page.captureScreenshot', format='png', captureBeyondViewport=False)['data']
        with open(path, 'wb') as f:
            f.write(base64.b64decode(data))
