#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The web panel's pages in a real browser.

Starts the local game service (test control, short refines) and tallowby-headless with two saved
accounts and a panel password, then drives one headless Chromium through the pages: log in, see
both accounts, watch a collect arrive in the streamed log, save switches and orders (config.ini
byte for byte), plan a card and start it, answer the captcha of an expired login, the page in a
foreign frame and an order with markup, and screenshots at phone and desktop sizes.

Usage: panel_browser_test.py --headless EXE --server EXE --chromium EXE [--out DIR] [--bench N]
"""

import argparse
import http.server
import json
import os
import queue
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request
from http.cookiejar import CookieJar

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import BrowserError, Chromium  # noqa: E402

CODE = 'K7PX'  # the service's fixed captcha code
PASSWORD = 'panel secret'
ACCOUNTS = ('10001', '10002')
REFINE_SECONDS = 6
CONFIG = '[{qq}]\r\n自动取卡=1\r\n自动炼卡=0\r\n偷炉炼卡顺序=\r\n自炉炼卡顺序=\r\n'


class StepFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise StepFailed(message)


class Program:
    """A program whose standard output is read line by line on a thread of its own."""

    def __init__(self, args, cwd=None, stdin=None):
        self.lines = []
        self.queue = queue.Queue()
        self.process = subprocess.Popen(args, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode('utf-8', errors='replace').rstrip('\n')
            self.lines.append(line)
            self.queue.put(line)

    def wait_line(self, pattern, what, timeout=30):
        deadline = time.monotonic() + timeout
        for line in list(self.lines):
            match = re.search(pattern, line)
            if match:
                return match
        while time.monotonic() < deadline:
            try:
                line = self.queue.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            match = re.search(pattern, line)
            if match:
                return match
        raise StepFailed('waited %d s for %s; output:\n%s' % (timeout, what, '\n'.join(self.lines[-30:])))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def post_form(url, fields, headers=None, opener=None):
    request = urllib.request.Request(url, data=urllib.parse.urlencode(fields).encode(), headers=headers or {})
    try:
        with (opener or urllib.request.build_opener()).open(request, timeout=30) as response:
            return response.status, response.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


class Setup:
    """The game service, the accounts, and tallowby-headless serving the panel."""

    def __init__(self, root, password=PASSWORD):
        self.root = root
        self.password = password  # empty: the panel runs without one (loopback only)
        self.programs = []

    def run(self, args):
        self.server = self.start([args.server, '--port', '0', '--test-control', '--captcha', CODE,
                                  '--refine-seconds', str(REFINE_SECONDS)])
        port = self.server.wait_line(r'listening on http://127\.0\.0\.1:(\d+)', 'the game service to listen').group(1)
        self.service = 'http://127.0.0.1:' + port
        self.control('/test/time', offset='0')
        for qq in ACCOUNTS:
            self.control('/test/account', qq=qq, password='pw' + qq)

        # A portable copy: its tallowby.ini and data beside it, nothing of the build tree touched.
        self.app = os.path.join(self.root, 'app')
        os.makedirs(self.app)
        self.exe = os.path.join(self.app, 'tallowby-headless')
        try:
            os.link(args.headless, self.exe)
        except OSError:
            shutil.copy2(args.headless, self.exe)
        open(os.path.join(self.app, 'tallowby.portable'), 'w').close()
        with open(os.path.join(self.app, 'tallowby.ini'), 'w') as f:
            f.write('[hosts]\nserver=127.0.0.1:%s\n' % port)
        if self.password:
            typed = subprocess.run([self.exe, '--set-web-password'],
                                   input=('%s\n%s\n' % (self.password, self.password)).encode(),
                                   capture_output=True, timeout=60)
            check(typed.returncode == 0, 'the panel password was not set: %r' % typed.stdout)
        for qq in ACCOUNTS:
            saved = subprocess.run([self.exe, '--account', qq, '--save-account', '--print-state'],
                                   input=('pw%s\n%s\n' % (qq, CODE)).encode(), capture_output=True, timeout=60)
            check(saved.returncode == 0, 'account %s was not saved: %r' % (qq, saved.stderr[-2000:]))
            self.write_config(qq, CONFIG.format(qq=qq))

        self.headless = self.start([self.exe, '--accounts', ','.join(ACCOUNTS), '--web', '127.0.0.1:0'],
                                   stdin=subprocess.PIPE)
        port = self.headless.wait_line(r'控制面板：http://127\.0\.0\.1:(\d+)/', 'the panel to start').group(1)
        self.panel = 'http://127.0.0.1:' + port
        for qq in ACCOUNTS:
            self.headless.wait_line(r'\[%s\] 验证码' % qq, 'account %s to ask for its captcha' % qq)

        # The cards are given before the logins read the boxes.
        self.api = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(CookieJar()))
        status, body = post_form(self.panel + '/api/login', {'password': self.password}, opener=self.api)
        check(status == 200, 'the API login failed: %r' % body)
        with self.api.open(self.panel + '/api/catalogue', timeout=30) as response:
            self.catalogue = json.load(response)
        self.names = {card['id']: card['name'] for card in self.catalogue['cards']}
        self.collected, self.planned = self.pick_targets()
        for box in (0, 1):
            for slot in range(10):
                self.control('/test/card', qq=ACCOUNTS[0], box=str(box), slot=str(slot), id='0')
        for slot, card in enumerate(self.sources(self.collected) + self.sources(self.planned)):
            self.control('/test/card', qq=ACCOUNTS[0], box='0', slot=str(slot), id=str(card))
        self.control('/test/card', qq=ACCOUNTS[0], box='0', slot='6', id=str(self.sources(self.collected)[0]))
        for qq in ACCOUNTS:
            self.headless.process.stdin.write(('%s %s\n' % (qq, CODE)).encode())
        self.headless.process.stdin.flush()
        for qq in ACCOUNTS:
            self.headless.wait_line(r'登录成功：帐号 %s' % qq, 'account %s to log in' % qq)

    def start(self, args, stdin=None):
        program = Program(args, cwd=self.root, stdin=stdin)
        self.programs.append(program)
        return program

    def control(self, path, **fields):
        status, body = post_form(self.service + path, fields)
        check(status == 200 and b'code="0"' in body, '%s %r: %r' % (path, fields, body))

    def sources(self, card):
        return next(c['recipe'] for c in self.catalogue['cards'] if c['id'] == card)

    def pick_targets(self):
        """Two refined cards whose three sources are plain cards, none shared."""
        cards = {c['id']: c for c in self.catalogue['cards']}
        chosen = []
        used = set()
        for card in self.catalogue['cards']:
            recipe = card['recipe']
            if len(recipe) != 3 or len(set(recipe)) != 3 or card['theme'] == 0:
                continue
            if any(cards.get(s) is None or cards[s]['recipe'] for s in recipe) or used & set(recipe):
                continue
            chosen.append(card['id'])
            used |= set(recipe) | {card['id']}
            if len(chosen) == 2:
                return chosen
        raise StepFailed('the catalogue has no two refined cards of plain sources')

    def write_config(self, qq, text):
        with open(self.config_path(qq), 'wb') as f:
            f.write(text.encode('gb18030'))

    def config_path(self, qq):
        return os.path.join(self.app, qq, 'config.ini')

    def config(self, qq):
        with open(self.config_path(qq), 'rb') as f:
            return f.read()

    def stop(self):
        for program in reversed(self.programs):
            program.stop()


class FramingPage(http.server.BaseHTTPRequestHandler):
    """A page of another origin that puts the panel into a frame, beside a frame of its own that
    may be framed (it shows the frames load at all)."""
    panel = ''

    def do_GET(self):
        if self.path == '/own':
            body = b'<!doctype html><p>framed page</p>'
        else:
            body = ('<!doctype html><title>other site</title>'
                    '<iframe src="%s/" width="600" height="400"></iframe>'
                    '<iframe src="http://127.0.0.1:%d/own"></iframe>' % (self.panel, self.server.server_address[1])).encode()
        self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def js(value):
    return json.dumps(value, ensure_ascii=False)


class Steps:
    def __init__(self, setup, browser, out):
        self.s = setup
        self.b = browser
        self.out = out

    def go(self, path):
        """Moves within the page as its own links do (the event stream stays open)."""
        self.b.evaluate('history.pushState(null, "", %s); dispatchEvent(new PopStateEvent("popstate"))' % js(path))

    def account_card(self, qq):
        return 'section.account[data-qq="%s"]' % qq

    def log_in_and_see_two_accounts(self):
        self.b.navigate(self.s.panel + '/')
        self.b.wait_for('document.querySelector("#login #password")', 'the login page')
        self.b.set_value('#password', 'wrong')
        self.b.evaluate('document.querySelector("#login").requestSubmit()')
        self.b.wait_for('document.querySelector("#login-error").textContent.includes("密码错误")',
                        'a wrong password to be told')
        self.b.set_value('#password', PASSWORD)
        self.b.evaluate('document.querySelector("#login").requestSubmit()')
        self.b.wait_for('document.querySelectorAll("#accounts section.account").length === 2',
                        'the accounts page with two accounts')
        for qq in ACCOUNTS:
            self.b.wait_for('document.querySelector(%s + " .badge.loggedIn")' % js(self.account_card(qq)),
                            'account %s shown as logged in' % qq)
        check(self.b.evaluate('sessionStorage.getItem("tallowby.csrf").length === 64'),
              'the page keeps the session token for its changes')
        text = self.b.text(self.account_card(ACCOUNTS[0]))
        for caption in ('金币：', '等级：', '经验：', '换卡箱：'):
            check(caption in text, 'the accounts page shows %s: %r' % (caption, text))

    def open_account(self, qq):
        self.b.click('%s a.account-link' % self.account_card(qq))
        self.b.wait_for('location.pathname === %s && document.querySelector("#log")' % js('/accounts/' + qq),
                        'the page of account %s' % qq)

    def watch_a_collect_arrive(self):
        qq = ACCOUNTS[0]
        self.open_account(qq)
        name = self.s.names[self.s.collected]
        # The sources' theme is chosen in the page, then the card; 自炼 starts it.
        card = next(c for c in self.s.catalogue['cards'] if c['id'] == self.s.collected)
        self.b.set_value('#refine-theme', str(card['theme']))
        self.b.set_value('#refine-card', str(card['id']))
        self.b.click('#refine')
        self.b.wait_for('document.querySelector("#command-outcome").textContent.includes("炼卡")',
                        'the refine of %s to be answered' % name)
        self.b.wait_for('[...document.querySelectorAll("#stoves tbody tr")].some(r => r.textContent.includes(%s)'
                        ' && /\\d\\d:\\d\\d:\\d\\d/.test(r.textContent))' % js(name),
                        'the stove to show %s counting down' % name)
        before = self.b.evaluate('document.querySelectorAll("#log div").length')
        # 自动取卡 collects it when it is ready; the line comes over the event stream.
        self.b.wait_for('[...document.querySelectorAll("#log div")].some(d => d.textContent.includes("[取卡]")'
                        ' && d.textContent.includes(%s))' % js(name),
                        'the collect of %s in the streamed log' % name, timeout=REFINE_SECONDS + 20)
        check(self.b.evaluate('document.querySelectorAll("#log div").length') > before, 'new lines were appended')

    def change_a_switch_and_an_order(self):
        qq = ACCOUNTS[0]
        self.b.wait_for('document.querySelector("#switches input[data-key=\\"自动取卡\\"]").checked',
                        'the switches drawn from the stored ones')
        self.b.click('#switches input[data-key="指定换卡号"]')
        self.b.set_value('#steal-friend', ACCOUNTS[1])
        self.b.click('#save-switches')
        self.b.wait_for('document.querySelector("#switches-outcome .done")', 'the switches to be saved')
        expected = ('[{qq}]\r\n自动取卡=1\r\n自动炼卡=0\r\n偷炉炼卡顺序=\r\n自炉炼卡顺序=\r\n'
                    '自动偷炉=0\r\n指定偷炉号=0\r\n自动购卡=0\r\n指定换卡号=1\r\n自动抽卡=0\r\n'
                    '指定偷炉炼账号={friend}\r\n').format(qq=qq, friend=ACCOUNTS[1]).encode('gb18030')
        check(self.s.config(qq) == expected, 'config.ini after 保存:\n%r\nexpected\n%r' % (self.s.config(qq), expected))

        names = [self.s.names[self.s.planned], self.s.names[self.s.collected]]
        self.b.set_value('#refine-order', '\n'.join(names) + '\n')
        self.b.set_value('#steal-order', '')
        self.b.click('#save-orders')
        self.b.wait_for('document.querySelector("#orders-outcome").textContent.includes("生成成功")',
                        'the orders to be saved (生成成功)')
        expected = expected.replace('自炉炼卡顺序=\r\n'.encode('gb18030'),
                                    ('自炉炼卡顺序=%d|%d|\r\n' % (self.s.planned, self.s.collected)).encode('gb18030'))
        check(self.s.config(qq) == expected, 'config.ini after 生成:\n%r\nexpected\n%r' % (self.s.config(qq), expected))
        self.config_after_changes = expected

    def markup_shows_as_text(self):
        qq = ACCOUNTS[0]
        payload_img = '<img src=x onerror="window.__pwned = 1">'
        payload_script = '<script>window.__pwned = 2</script>'
        self.b.set_value('#refine-order', payload_img + '\n' + payload_script + '\n')
        self.b.click('#save-orders')
        self.b.wait_for('document.querySelector("#orders-outcome .error")', 'the refusal of the order')
        shown = self.b.text('#orders-outcome .error')
        check(payload_img in shown, 'the refusal shows the order text as text: %r' % shown)
        time.sleep(0.3)
        check(self.b.evaluate('window.__pwned === undefined'), 'the markup of an order ran a script')
        check(self.b.evaluate('document.querySelectorAll("img[src=x], #orders-outcome script").length === 0'),
              'the markup of an order became elements')
        check(self.s.config(qq) == self.config_after_changes, 'a refused order wrote config.ini')

    def plan_and_start(self):
        name = self.s.names[self.s.planned]
        card = next(c for c in self.s.catalogue['cards'] if c['id'] == self.s.planned)
        self.b.set_value('#plan-theme', str(card['theme']))
        self.b.set_value('#plan-card', str(card['id']))
        self.b.click('#plan-run')
        self.b.wait_for('document.querySelector("#plan .summary")', 'the plan of %s' % name)
        tree = self.b.text('#plan .tree')
        for source in self.s.sources(self.s.planned):
            check(self.s.names[source] in tree and '卡箱' in tree, 'the plan tree names %s from the box: %r'
                  % (self.s.names[source], tree))
        self.b.wait_for('!document.querySelector("#plan-start").disabled', 'the plan to be startable')
        self.b.click('#plan-start')
        self.b.wait_for('[...document.querySelectorAll("#stoves tbody tr")].some(r => r.textContent.includes(%s)'
                        ' && /\\d\\d:\\d\\d:\\d\\d/.test(r.textContent))' % js(name),
                        'the stove to show %s refining' % name)
        check(self.b.evaluate('[...document.querySelectorAll("#log div")].some(d => d.textContent.includes("[炼卡]")'
                              ' && d.textContent.includes(%s))' % js(name)), 'the refine of %s is in the log' % name)

    def charts_and_csv(self):
        self.b.evaluate('document.querySelector("#charts").scrollIntoView()')
        for range_ in ('day', 'all'):
            self.b.click('#charts button[data-range="%s"]' % range_)
            self.b.wait_for('[...document.querySelectorAll("#charts img")].every(i => i.src.endsWith("range=%s")'
                            ' && i.complete && i.naturalWidth > 0)' % range_,
                            'the four charts of range %s to render' % range_)
        check(self.b.evaluate('document.querySelectorAll("#charts img").length') == 4, 'four charts are shown')
        csv = self.b.evaluate('fetch(document.querySelector("#export-csv").href).then(r => r.text().then(t =>'
                              ' r.status + "\\n" + r.headers.get("content-disposition") + "\\n" + t))')
        status, disposition, body = csv.split('\n', 2)
        check(status == '200' and 'attachment' in disposition, 'the CSV is a download: %s %s' % (status, disposition))
        header = body.split('\r\n', 1)[0]
        check(header.startswith('time,account,kind,card,'), 'the CSV starts with its header: %r' % header)
        check(',refine,' in body or ',collect,' in body, 'the CSV holds this run\'s refines: %r' % body[:400])

    def move_asks_first(self):
        row = '#boxes table.boxes:first-of-type tbody tr'
        self.b.wait_for('document.querySelector(%s)' % js(row), 'the ExchangeBox to show cards')
        name = self.b.evaluate('document.querySelector(%s).children[1].textContent' % js(row))
        safe_rows = ('[...document.querySelectorAll("#boxes h2")].find(h => h.textContent === "我的保险箱")'
                     '.nextElementSibling.querySelectorAll("tbody tr").length')
        check(self.b.evaluate(safe_rows) == 0, 'the SafeBox starts empty')
        self.b.click(row + ' button.move')
        self.b.wait_for('document.querySelector("#confirm").open', 'the page to ask before moving')
        asked = self.b.text('#confirm-text')
        check('放入保险箱' in asked and '【%s】' % name in asked, 'the question names the move and the card: %r' % asked)
        self.b.click('#confirm-no')
        self.b.wait_for('document.querySelector("#box-outcome").textContent.includes("已取消")', 'the move to be called off')
        check(self.b.evaluate(safe_rows) == 0, 'a move called off moved a card')
        self.b.click(row + ' button.move')
        self.b.wait_for('document.querySelector("#confirm").open', 'the page to ask again')
        self.b.click('#confirm-yes')
        self.b.wait_for('[...document.querySelectorAll("#boxes h2")].find(h => h.textContent === "我的保险箱")'
                        '.nextElementSibling.textContent.includes(%s)' % js(name), 'the card %s in the SafeBox' % name)

    def screenshots(self):
        for width, height, mobile in ((375, 667, True), (1280, 800, False)):
            self.b.size(width, height, mobile)
            self.go('/accounts/' + ACCOUNTS[0])
            self.b.wait_for('document.querySelector("#stoves table")', 'the account page at %dx%d' % (width, height))
            self.b.screenshot(os.path.join(self.out, 'panel-account-%dx%d.png' % (width, height)))
            self.go('/')
            self.b.wait_for('document.querySelectorAll("#accounts section.account").length === 2',
                            'the accounts page at %dx%d' % (width, height))
            overflow = self.b.evaluate('document.documentElement.scrollWidth - window.innerWidth')
            check(overflow <= 0, 'the accounts page is wider than %d px by %d px' % (width, overflow))
            self.b.screenshot(os.path.join(self.out, 'panel-accounts-%dx%d.png' % (width, height)))
        self.b.call('Emulation.clearDeviceMetricsOverride')

    def answer_an_expired_login(self):
        qq = ACCOUNTS[1]
        self.s.control('/test/logout', qq=qq)
        self.go('/accounts/' + qq)
        self.b.wait_for('document.querySelector("#draw")', 'the page of account %s' % qq)
        # A request of the account finds its login gone, and the login waits for a captcha.
        self.b.click('#draw')
        self.b.wait_for('(o => o.textContent && !o.textContent.includes("正在执行"))'
                        '(document.querySelector("#command-outcome"))', 'the draw to be answered')
        self.go('/')
        self.b.wait_for('document.querySelector(%s + " a.captcha-link")' % js(self.account_card(qq)),
                        'the accounts page to link the captcha of %s' % qq, timeout=60)
        self.b.click('%s a.captcha-link' % self.account_card(qq))
        self.b.wait_for('location.pathname === %s' % js('/accounts/%s/captcha' % qq), 'the captcha page')
        self.b.wait_for('(() => { const i = document.querySelector("#captcha-image");'
                        ' return i && i.complete && i.naturalWidth > 0; })()', 'the captcha image to load')
        self.b.set_value('#captcha-code', CODE)
        self.b.evaluate('document.querySelector("#captcha-form").requestSubmit()')
        self.b.wait_for('document.querySelector("#captcha-message").textContent.includes("登录成功")',
                        'the captcha page to tell the login succeeded', timeout=30)
        self.s.headless.wait_line(r'\[%s\].*登录成功' % qq, 'the program to log %s in again' % qq)
        # The link of a notice opens the same page.
        self.b.navigate(self.s.panel + '/accounts/%s/captcha' % qq)
        self.b.wait_for('document.querySelector("#captcha h1")', 'the captcha page from a notice link')

    def framed_by_another_site(self):
        FramingPage.panel = self.s.panel
        other = http.server.ThreadingHTTPServer(('127.0.0.1', 0), FramingPage)
        threading.Thread(target=other.serve_forever, daemon=True).start()
        try:
            # localhost is another origin than the panel's 127.0.0.1, so each frame is a target of its own.
            self.b.call('Target.setAutoAttach', autoAttach=True, waitForDebuggerOnStart=False, flatten=True)
            self.b.navigate('http://localhost:%d/' % other.server_address[1])
            shown = {}
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline and len(shown) < 2:
                time.sleep(0.2)
                self.b.evaluate('1')  # takes in the events that came meanwhile
                for event in self.b.events:
                    if event.get('method') != 'Target.attachedToTarget':
                        continue
                    session = event['params']['sessionId']
                    try:
                        where = self.b.send('Runtime.evaluate', session=session, returnByValue=True,
                                            expression='location.href + "|" + (document.body ? document.body.innerText : "")')
                    except BrowserError:
                        continue
                    value = where.get('result', {}).get('value', '')
                    if value and not value.startswith('about:blank'):
                        shown[session] = value
            check(any(v.startswith('http://127.0.0.1:%d/own|framed page' % other.server_address[1])
                      for v in shown.values()), 'the framing page\'s own frame loads: %r' % shown)
            panel = [v for v in shown.values() if '/own|' not in v]
            check(len(panel) == 1 and panel[0].startswith('chrome-error:'),
                  'the panel inside a frame of another origin is blocked: %r' % panel)
        finally:
            self.b.call('Target.setAutoAttach', autoAttach=False, waitForDebuggerOnStart=False, flatten=True)
            other.shutdown()
            other.server_close()


def bench(setup, browser, rounds):
    """Time from navigation to the accounts list drawn, on loopback, `rounds` times, as the page
    itself measures it (its mark after drawing, from the navigation's start)."""
    ready, fetched = [], []
    for _ in range(rounds):
        browser.navigate(setup.panel + '/')
        browser.wait_for('performance.getEntriesByName("tallowby:accounts-drawn").length', 'the accounts page')
        ready.append(browser.evaluate('performance.getEntriesByName("tallowby:accounts-drawn")[0].startTime'))
        fetched.append(browser.evaluate('(() => { const r = performance.getEntriesByType("resource")'
                                        '.filter(e => e.name.endsWith("/api/accounts"))[0];'
                                        ' return r ? r.duration : 0; })()'))
    ready.sort()
    fetched.sort()

    def figures(values):
        return 'median %.1f ms, p95 %.1f ms, max %.1f ms' % (
            statistics.median(values), values[max(0, int(len(values) * 0.95) - 1)], values[-1])
    print('page ready (navigation start to the accounts list drawn), %d loads: %s' % (rounds, figures(ready)))
    print('of which GET /api/accounts: %s' % figures(fetched))
    print('last load:', browser.evaluate('JSON.stringify([performance.getEntriesByType("navigation")[0]].concat('
                                         'performance.getEntriesByType("resource")).map(e => [e.name.replace(/^.*\\/\\/[^/]*/, ""),'
                                         ' Math.round(e.startTime), Math.round(e.responseEnd)]))'))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--headless', required=True)
    parser.add_argument('--server', required=True)
    parser.add_argument('--chromium', default=shutil.which('chromium') or 'chromium')
    parser.add_argument('--out', help='where the screenshots go ($TALLOWBY_SCREENSHOT_DIR first)')
    parser.add_argument('--bench', type=int, default=0, help='only measure the page ready time, N loads')
    args = parser.parse_args()
    args.headless, args.server = os.path.abspath(args.headless), os.path.abspath(args.server)
    args.out = os.environ.get('TALLOWBY_SCREENSHOT_DIR') or args.out or os.getcwd()
    os.makedirs(args.out, exist_ok=True)
    root = tempfile.mkdtemp(prefix='tallowby-browser-')
    setup = browser = None
    step = 'setting up the game service and the program'
    started = time.monotonic()
    try:
        setup = Setup(root)
        setup.run(args)
        step = 'starting chromium'
        browser = Chromium(args.chromium)
        steps = Steps(setup, browser, args.out)
        if args.bench:
            steps.log_in_and_see_two_accounts()
            bench(setup, browser, args.bench)
            return 0
        for step, run in (
                ('log in and see two accounts', steps.log_in_and_see_two_accounts),
                ('watch a collect arrive in the streamed log', steps.watch_a_collect_arrive),
                ('change a switch and an order (config.ini byte for byte)', steps.change_a_switch_and_an_order),
                ('an order with markup shows as text and runs nothing', steps.markup_shows_as_text),
                ('plan a card and start it', steps.plan_and_start),
                ('moving a card asks first, in the page', steps.move_asks_first),
                ('the charts render and the CSV downloads', steps.charts_and_csv),
                ('screenshots at 375x667 and 1280x800', steps.screenshots),
                ('answer the captcha of an expired login', steps.answer_an_expired_login),
                ('the panel inside a frame of another origin is refused', steps.framed_by_another_site)):
            at = time.monotonic()
            run()
            print('ok    %-60s %5.1f s' % (step, time.monotonic() - at), flush=True)
        print('all steps passed in %.1f s; screenshots in %s' % (time.monotonic() - started, args.out))
        return 0
    except (StepFailed, BrowserError, OSError, subprocess.SubprocessError) as e:
        print('FAILED %s: %s' % (step, e), flush=True)
        if setup and setup.programs:
            print('--- program output (last lines) ---\n' + '\n'.join(setup.programs[-1].lines[-40:]))
        return 1
    finally:
        if browser:
            browser.close()
        if setup:
            setup.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
