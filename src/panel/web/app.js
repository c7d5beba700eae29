// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel's pages: one small app that draws the accounts, one account and a captcha
// from the panel's JSON API and keeps them current from its event stream.
//
// Every text that comes from the game or from the player goes into the page as textContent (el()
// below is the only way this file makes elements), never as markup.
'use strict';

(() => {
  const TOKEN_KEY = 'tallowby.csrf';
  const MAX_LOG_LINES = 500;

  const SWITCHES = [
    ['自动抽卡', 'autoDraw'],
    ['自动取卡', 'autoCollect'],
    ['指定换卡号', 'useExchangeAccount'],
    ['自动偷炉', 'autoSteal'],
    ['自动炼卡', 'autoRefine'],
    ['自动购卡', 'autoBuy'],
    ['指定偷炉号', 'useStealFriend'],
  ];
  const STATE_WORDS = {
    starting: '启动中',
    loggedIn: '已登录',
    waitingForCaptcha: '等待验证码',
    stopped: '已停止',
  };
  const RANGES = [['day', '日'], ['week', '周'], ['month', '月'], ['all', '全部']];
  // Each chart carries its own title; these are its text for a reader that shows no image.
  const CHARTS = [['profile', '金币与经验'], ['per-day', '每日炼卡、取卡、偷卡、购卡、抽卡'],
    ['stove-use', '每日炼炉使用率'], ['themes', '套卡收集进度']];
  const SOURCE_WORDS = { refine: '炼制', box: '卡箱', stove: '炉中', buy: '购买' };

  const app = {
    csrf: sessionStorage.getItem(TOKEN_KEY) || '',
    catalogue: null,
    events: null,
    view: null,  // what the current page wants of the events: {onLine, onState, onNotice}
    timers: [],
  };

  // --- elements ---

  // An element with attributes and children; strings become text nodes.
  function el(tag, attrs, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attrs || {})) {
      if (value === undefined || value === null || value === false) continue;
      if (name === 'class') node.className = value;
      else if (name === 'text') node.textContent = value;
      else if (name.startsWith('on')) node.addEventListener(name.slice(2), value);
      else if (name in node && typeof value !== 'string') node[name] = value;
      else node.setAttribute(name, value === true ? '' : String(value));
    }
    for (const child of children.flat()) {
      if (child === undefined || child === null || child === false) continue;
      node.append(child instanceof Node ? child : document.createTextNode(String(child)));
    }
    return node;
  }

  // Puts `children` in place of what `node` held; null and false stand for nothing.
  function put(node, ...children) {
    node.replaceChildren(...children.flat().filter((child) => child !== null && child !== undefined && child !== false));
  }

  function link(path, text, attrs) {
    return el('a', Object.assign({ href: path, 'data-route': true }, attrs || {}), text);
  }

  function setView(...children) {
    const view = document.getElementById('view');
    put(view, ...children);
  }

  function pad(n) { return String(n).padStart(2, '0'); }

  function duration(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    return pad(Math.floor(s / 3600)) + ':' + pad(Math.floor(s % 3600 / 60)) + ':' + pad(s % 60);
  }

  // Shows an action's outcome: its error, the message boxes the window would have shown and the
  // activity lines it wrote.
  function showOutcome(target, answer) {
    const parts = [];
    if (answer.error) parts.push(el('div', { class: 'error', text: answer.error }));
    for (const message of answer.messages || []) parts.push(el('div', { class: 'done', text: message }));
    for (const line of answer.lines || []) parts.push(el('div', { class: 'hint', text: line.text }));
    if (!parts.length && answer.ok) parts.push(el('div', { class: 'done', text: '完成' }));
    put(target, ...parts);
  }

  // --- the API ---

  class NotLoggedIn extends Error {}

  async function api(method, path, fields) {
    const init = { method, credentials: 'same-origin', headers: {} };
    if (method === 'POST') {
      init.headers['X-CSRF-Token'] = app.csrf;
      init.body = new URLSearchParams(fields || {});
    }
    let response;
    try {
      response = await fetch(path, init);
    } catch (e) {
      return { status: 0, body: { error: '连接不上控制面板' } };
    }
    let body = {};
    try {
      body = await response.json();
    } catch (e) {
      body = { error: '控制面板的回答无法读取（' + response.status + '）' };
    }
    if (response.status === 401 && path !== '/api/login') throw new NotLoggedIn();
    if (response.status === 403 && /X-CSRF-Token/.test(body.error || '')) {
      forgetToken();
      throw new NotLoggedIn();
    }
    return { status: response.status, body };
  }

  function forgetToken() {
    app.csrf = '';
    sessionStorage.removeItem(TOKEN_KEY);
  }

  async function catalogue() {
    if (!app.catalogue) {
      const { status, body } = await api('GET', '/api/catalogue');
      if (status !== 200) throw new Error(body.error || '卡片资料读取失败');
      const cards = new Map();
      const byName = new Map();
      for (const card of body.cards) {
        cards.set(card.id, card);
        if (!byName.has(card.name)) byName.set(card.name, card.id);
      }
      app.catalogue = { themes: body.themes, cards, byName };
    }
    return app.catalogue;
  }

  // --- routes ---

  function navigate(path) {
    if (location.pathname !== path) history.pushState(null, '', path);
    route();
  }

  document.addEventListener('click', (event) => {
    const anchor = event.target.closest('a[data-route]');
    if (!anchor || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    navigate(anchor.getAttribute('href'));
  });
  window.addEventListener('popstate', () => route());
  // A button's request that finds the session gone brings the login, wherever it was made.
  window.addEventListener('unhandledrejection', (event) => {
    if (!(event.reason instanceof NotLoggedIn)) return;
    event.preventDefault();
    loginPage('会话已结束，请重新登录');
  });

  function leavePage() {
    for (const timer of app.timers) clearInterval(timer);
    app.timers = [];
    app.view = null;
  }

  async function route() {
    leavePage();
    const path = location.pathname;
    try {
      let match;
      if ((match = path.match(/^\/accounts\/(\d{1,20})\/captcha$/))) await captchaPage(match[1]);
      else if ((match = path.match(/^\/accounts\/(\d{1,20})$/))) await accountPage(match[1]);
      else await accountsPage();
    } catch (e) {
      if (e instanceof NotLoggedIn) loginPage('');
      else setView(el('p', { class: 'error', text: String(e.message || e) }));
    }
  }

  // --- login ---

  function loginPage(note) {
    leavePage();
    closeEvents();
    document.getElementById('logout').hidden = true;
    const password = el('input', { type: 'password', id: 'password', autocomplete: 'current-password', required: true });
    const message = el('p', { class: 'error', id: 'login-error', text: note });
    const form = el('form', { class: 'panel login', id: 'login' },
      el('h1', { text: '登录控制面板' }),
      el('p', {}, el('label', { for: 'password', text: '密码' })),
      el('p', {}, password),
      el('p', {}, el('button', { type: 'submit', text: '登录' })),
      message);
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      const { status, body } = await api('POST', '/api/login', { password: password.value });
      if (status === 200 && body.csrf) {
        app.csrf = body.csrf;
        sessionStorage.setItem(TOKEN_KEY, body.csrf);
        started();
        route();
      } else if (status === 429) {
        message.textContent = '密码错误次数太多，请稍后再试：' + (body.error || '');
      } else if (status === 401) {
        message.textContent = '密码错误';
      } else {
        message.textContent = body.error || '登录失败';
      }
    });
    setView(form);
    password.focus();
  }

  document.getElementById('logout').addEventListener('click', async () => {
    try {
      await api('POST', '/api/logout', {});
    } catch (e) {
      // Logged out already.
    }
    forgetToken();
    loginPage('已退出登录');
  });

  // --- events ---

  function closeEvents() {
    if (app.events) app.events.close();
    app.events = null;
  }

  function setConnection(text) {
    document.getElementById('connection').textContent = text;
  }

  function openEvents() {
    if (app.events) return;
    const events = new EventSource('/api/events');
    app.events = events;
    events.onopen = () => setConnection('实时更新中');
    events.onerror = () => {
      setConnection('连接中断，正在重连……');
      // A refused stream (the panel is busy with too many) is not retried by the browser itself.
      if (events.readyState === EventSource.CLOSED && app.events === events) {
        app.events = null;
        setTimeout(() => { if (!app.events && !document.getElementById('logout').hidden) openEvents(); }, 5000);
      }
    };
    const pass = (kind) => (message) => {
      let data;
      try {
        data = JSON.parse(message.data);
      } catch (e) {
        return;
      }
      if (app.view && app.view[kind]) app.view[kind](data);
    };
    events.addEventListener('line', pass('onLine'));
    events.addEventListener('state', pass('onState'));
    events.addEventListener('notice', pass('onNotice'));
    events.addEventListener('end', () => {
      closeEvents();
      forgetToken();
      loginPage('会话已结束，请重新登录');
    });
  }

  // A page left (or kept in the back-forward cache) holds no stream open.
  window.addEventListener('pagehide', () => closeEvents());
  window.addEventListener('pageshow', (event) => {
    if (event.persisted && !document.getElementById('logout').hidden) route();
  });

  function started() {
    document.getElementById('logout').hidden = false;
    openEvents();
  }

  // --- countdowns ---

  // A text that counts `seconds` down from now, once a second, until it leaves the page (a redraw
  // replaced it, or the page was left).
  function countdown(seconds, format) {
    const node = el('span', { class: 'time' });
    const start = performance.now();
    const draw = () => {
      const left = seconds - (performance.now() - start) / 1000;
      node.textContent = format(left);
    };
    draw();
    const timer = setInterval(() => {
      if (!node.isConnected) {
        clearInterval(timer);
        return;
      }
      draw();
    }, 1000);
    app.timers.push(timer);
    return node;
  }

  // What a drawing shows of a snapshot, without what only counts down (the countdowns run here) or
  // grows with every line: a part is drawn again only when this changed, so a button is not
  // replaced under the player's finger once a second.
  function drawnKey(value) {
    return JSON.stringify(value === undefined ? null : value, (key, item) =>
      (key === 'secondsLeft' || key === 'secondsToChange' || key === 'serverTime' || key === 'version' || key === 'log')
        ? undefined : item);
  }

  function stoveTime(stove) {
    if (stove.empty) return el('span', { class: 'hint', text: '空' });
    if (stove.ready) return el('span', { class: 'ready', text: '请取卡' });
    return countdown(stove.secondsLeft || 0, (left) => (left > 0 ? duration(left) : '请取卡'));
  }

  function stoveRows(stoves, withCollect, qq, outcome) {
    const rows = (stoves && stoves.rows) || [];
    if (!rows.length) return el('p', { class: 'hint', text: '还没有读到炼卡炉' });
    return el('table', { class: 'stoves' },
      el('thead', {}, el('tr', {},
        el('th', { class: 'num', text: '炉' }), el('th', { text: '卡片名称' }), el('th', { text: '所属套装' }),
        el('th', { text: '剩余时间' }), withCollect ? el('th', {}) : null)),
      el('tbody', {}, rows.map((stove) => el('tr', { 'data-slot': stove.slot },
        el('td', { class: 'num', text: String(stove.slot) }),
        el('td', { text: stove.empty ? '' : stove.cardName + (stove.kind === 'ownInFriendStove' ? '（偷炉 ' + stove.friend + '）' : '') }),
        el('td', { text: stove.themeName || '' }),
        el('td', { class: 'time' }, stoveTime(stove)),
        withCollect ? el('td', { class: 'num' }, stove.ready && !stove.empty
          ? el('button', { type: 'button', class: 'collect', text: '取卡',
            onclick: (event) => runAction(qq, 'collect', { slot: String(stove.slot) }, outcome, event.currentTarget) })
          : null) : null))));
  }

  function notices(list) {
    return (list || []).map((notice) => el('div', { class: 'notice' },
      el('b', { text: notice.title }), el('span', { text: notice.text })));
  }

  // --- accounts ---

  function accountCard(account) {
    const qq = account.qq;
    const profile = account.profile;
    const head = el('div', { class: 'account-head' },
      link('/accounts/' + qq, (profile && profile.name ? profile.name + ' ' : '') + qq, { class: 'account-link' }),
      el('span', { class: 'badge ' + account.state, text: STATE_WORDS[account.state] || account.state }));
    const parts = [head];
    if (account.state === 'waitingForCaptcha') {
      parts.push(el('p', {}, link('/accounts/' + qq + '/captcha', '输入验证码，重新登录', { class: 'captcha-link' })));
    }
    if (profile) {
      parts.push(el('div', { class: 'facts' },
        el('span', {}, '金币：', el('b', { text: String(profile.coins) })),
        el('span', {}, '等级：', el('b', { text: String(profile.level) })),
        el('span', {}, '经验：', el('b', { text: String(profile.experience) })),
        el('span', {}, '换卡箱：', el('b', { text: profile.exchangeBox.used + '/' + profile.exchangeBox.size })),
        el('span', {}, '保险箱：', el('b', { text: profile.safeBox.used + '/' + profile.safeBox.size })),
        el('span', {}, '抽卡数：', el('b', { text: String(profile.drawsLeft) }))));
      parts.push(stoveRows(account.stoves, false));
    } else {
      parts.push(el('p', { class: 'hint', text: '还没有读到这个帐号的资料' }));
    }
    parts.push(...notices(account.notices));
    return el('section', { class: 'panel account', 'data-qq': qq }, ...parts);
  }

  async function accountsPage() {
    const { status, body } = await api('GET', '/api/accounts');
    if (status !== 200) throw new Error(body.error || '帐号读取失败');
    started();
    document.title = '帐号 - Tallowby魔卡';
    const cards = new Map();
    const grid = el('div', { class: 'grid accounts', id: 'accounts' });
    for (const account of body) {
      const card = accountCard(account);
      cards.set(account.qq, card);
      grid.append(card);
    }
    setView(el('h1', { text: '帐号（' + body.length + '）' }), grid);
    performance.mark('tallowby:accounts-drawn');
    // The countdowns of a redrawn card start afresh from its snapshot, so its old timers go.
    const keys = new Map(body.map((account) => [account.qq, drawnKey(account)]));
    const refresh = async (qq) => {
      const answer = await api('GET', '/api/accounts/' + qq);
      if (answer.status !== 200 || !cards.has(qq)) return;
      const key = drawnKey(answer.body);
      if (keys.get(qq) === key) return;
      keys.set(qq, key);
      const card = accountCard(answer.body);
      cards.get(qq).replaceWith(card);
      cards.set(qq, card);
    };
    const pending = new Set();
    const guarded = (qq) => {
      if (pending.has(qq)) return;
      pending.add(qq);
      refresh(qq).catch(() => {}).finally(() => pending.delete(qq));
    };
    app.view = { onState: (data) => guarded(data.qq), onNotice: (data) => guarded(data.qq) };
  }

  // --- one account ---

  function cardOptions(select, cards) {
    put(select, ...cards.map((card) => el('option', { value: String(card.id), text: card.name })));
  }

  // A theme chooser and the refinable cards of the chosen theme, as the window's pages offer them.
  function cardChooser(cat, idPrefix) {
    const refinable = [...cat.cards.values()].filter((card) => card.recipe.length === 3 && card.theme > 0);
    const themes = cat.themes.filter((theme) => refinable.some((card) => card.theme === theme.id));
    const themeSelect = el('select', { id: idPrefix + '-theme', 'aria-label': '套装' },
      themes.map((theme) => el('option', { value: String(theme.id), text: theme.name })));
    const cardSelect = el('select', { id: idPrefix + '-card', 'aria-label': '卡片' });
    const fill = () => cardOptions(cardSelect, refinable.filter((card) => String(card.theme) === themeSelect.value));
    themeSelect.addEventListener('change', fill);
    fill();
    return {
      themeSelect, cardSelect,
      choose(id) {
        const card = cat.cards.get(id);
        if (!card) return;
        themeSelect.value = String(card.theme);
        fill();
        cardSelect.value = String(id);
      },
    };
  }

  async function runAction(qq, action, fields, outcome, button) {
    if (button) button.disabled = true;
    put(outcome, el('div', { class: 'hint', text: '正在执行……' }));
    try {
      const { body } = await api('POST', '/api/accounts/' + qq + '/' + action, fields);
      showOutcome(outcome, body);
      return body;
    } finally {
      if (button) button.disabled = false;
    }
  }

  // Selling and moving ask first: the panel answers what it would do, the player confirms it here.
  function confirmDialog(text) {
    const dialog = document.getElementById('confirm');
    document.getElementById('confirm-text').textContent = text;
    return new Promise((resolve) => {
      const yes = document.getElementById('confirm-yes');
      const no = document.getElementById('confirm-no');
      const finish = (answer) => {
        yes.removeEventListener('click', onYes);
        no.removeEventListener('click', onNo);
        dialog.removeEventListener('cancel', onNo);
        if (dialog.open) dialog.close();
        resolve(answer);
      };
      const onYes = () => finish(true);
      const onNo = () => finish(false);
      yes.addEventListener('click', onYes);
      no.addEventListener('click', onNo);
      dialog.addEventListener('cancel', onNo);
      dialog.showModal();
    });
  }

  async function confirmedAction(qq, action, fields, outcome) {
    const first = await api('POST', '/api/accounts/' + qq + '/' + action, fields);
    if (first.status === 409 && first.body.confirm) {
      const price = first.body.price ? '（价值 ' + first.body.price + '）' : '';
      if (!(await confirmDialog(first.body.confirm + price + '？'))) {
        put(outcome, el('div', { class: 'hint', text: '已取消' }));
        return;
      }
      const done = await api('POST', '/api/accounts/' + qq + '/' + action, Object.assign({}, fields, { confirm: '1' }));
      showOutcome(outcome, done.body);
      return;
    }
    showOutcome(outcome, first.body);
  }

  function boxTable(slots, box, qq, outcome) {
    const cards = (slots || []).filter((slot) => !slot.empty);
    if (!cards.length) return el('p', { class: 'hint', text: '空' });
    return el('table', { class: 'boxes' },
      el('thead', {}, el('tr', {}, el('th', { class: 'num', text: '序' }), el('th', { text: '卡片名' }),
        el('th', { text: '所属套装' }), el('th', {}))),
      el('tbody', {}, cards.map((slot) => el('tr', { 'data-slot': slot.slot },
        el('td', { class: 'num', text: String(slot.slot) }),
        el('td', { text: slot.cardName || String(slot.cardId) }),
        el('td', { text: slot.themeName }),
        el('td', { class: 'actions' },
          box === 0
            ? [el('button', { type: 'button', class: 'quiet move', text: '放入保险箱',
              onclick: () => confirmedAction(qq, 'move', { box: '0', slot: String(slot.slot) }, outcome) }), ' ',
            el('button', { type: 'button', class: 'quiet sell', text: '卖掉',
              onclick: () => confirmedAction(qq, 'sell', { box: '0', slot: String(slot.slot) }, outcome) })]
            : el('button', { type: 'button', class: 'quiet move', text: '放入换卡箱',
              onclick: () => confirmedAction(qq, 'move', { box: '1', slot: String(slot.slot) }, outcome) }))))));
  }

  function marketList(cards) {
    if (!cards || !cards.length) return el('p', { class: 'hint', text: '没有卡片' });
    return el('table', {}, el('tbody', {}, cards.map((card, i) => el('tr', {},
      el('td', { class: 'num', text: String(i + 1) }), el('td', { text: card.cardName }),
      el('td', { text: card.themeName })))));
  }

  // The names of an order, one a line, as the window's order boxes show them.
  function orderNames(cards) {
    return (cards || []).map((card) => card.cardName || String(card.cardId)).join('\n') + ((cards || []).length ? '\n' : '');
  }

  // An order box's lines as the stored form: each name (or id) as its card id and "|". A line that
  // names no card goes as written, so the panel refuses the whole change and names it.
  function orderText(text, cat) {
    let out = '';
    for (const raw of text.split('\n')) {
      const line = raw.trim();
      if (!line) continue;
      let id = cat.byName.get(line);
      if (id === undefined && /^\d{1,3}$/.test(line) && cat.cards.has(Number(line))) id = Number(line);
      out += (id === undefined ? line : String(id)) + '|';
    }
    return out;
  }

  function planView(plan) {
    const parts = [];
    if (!plan.planned) {
      parts.push(el('p', { class: 'error', text: plan.reason || '无法规划' }));
      return parts;
    }
    const bought = plan.purchases.reduce((sum, purchase) => sum + purchase.count, 0);
    parts.push(el('p', { class: 'summary' },
      '目标【' + plan.name + '】：炼卡 ' + plan.order.length + ' 次，买卡 ' + bought + ' 张，共需 ' + plan.coins +
      ' 金币（现有 ' + plan.money + '），用时 ' + duration(plan.totalSeconds) + '，开炉先炼 ' + plan.startCount + ' 张'));
    if (plan.exchangeBoxOverflows) parts.push(el('p', { class: 'error', text: '换卡箱要空出 ' + plan.exchangeBoxPeak + ' 格' }));
    parts.push(el('div', { class: 'tree' }, plan.tree.map((node) => el('div', {
      text: '　'.repeat(node.depth) + (node.depth > 0 ? '└' : '') + node.name + '  ' + (SOURCE_WORDS[node.source] || node.source) +
        (node.source === 'refine' ? '  ' + duration(node.refineSeconds) : ''),
    }))));
    if (plan.purchases.length) {
      parts.push(el('table', { class: 'purchases' },
        el('thead', {}, el('tr', {}, el('th', { text: '买卡' }), el('th', { class: 'num', text: '张' }),
          el('th', { class: 'num', text: '金币' }), el('th', { text: '市场' }))),
        el('tbody', {}, plan.purchases.map((purchase) => el('tr', {},
          el('td', { text: purchase.name }), el('td', { class: 'num', text: String(purchase.count) }),
          el('td', { class: 'num', text: String(purchase.coins) }), el('td', { text: purchase.inMarket ? '在' : '' }))))));
    }
    return parts;
  }

  async function accountPage(qq) {
    const [{ status, body }, cat] = await Promise.all([api('GET', '/api/accounts/' + qq), catalogue()]);
    if (status !== 200) {
      setView(el('p', { class: 'error', text: body.error || '读取失败' }), el('p', {}, link('/', '返回帐号列表')));
      return;
    }
    started();
    document.title = qq + ' - Tallowby魔卡';

    const sections = {
      head: el('div'), profile: el('section', { class: 'panel', id: 'profile' }),
      stoves: el('section', { class: 'panel', id: 'stoves' }), boxes: el('section', { class: 'panel', id: 'boxes' }),
      market: el('section', { class: 'panel', id: 'market' }),
    };
    const stoveOutcome = el('div', { id: 'stove-outcome' });
    const boxOutcome = el('div', { id: 'box-outcome' });

    // --- activity log ---
    const log = el('div', { class: 'log', id: 'log', role: 'log' });
    let lastSeq = 0;
    const addLines = (lines) => {
      const atBottom = log.scrollHeight - log.scrollTop - log.clientHeight < 40;
      for (const line of lines) {
        if (line.seq <= lastSeq) continue;
        lastSeq = line.seq;
        log.append(el('div', { 'data-seq': line.seq, text: line.text }));
      }
      while (log.childElementCount > MAX_LOG_LINES) log.firstElementChild.remove();
      if (atBottom) log.scrollTop = log.scrollHeight;
    };

    // --- drawing of what a snapshot holds ---
    let account = body;
    const drawn = {};
    // Draws a section again only when what it shows changed.
    const part = (name, value, paint) => {
      const key = drawnKey(value);
      if (drawn[name] === key) return;
      drawn[name] = key;
      paint();
    };
    const draw = () => {
      const profile = account.profile;
      part('head', [account.state, profile && profile.name, account.notices], () => put(sections.head, el('div', { class: 'account-head' },
        el('h1', { text: (profile && profile.name ? profile.name + ' ' : '') + qq }),
        el('span', { class: 'badge ' + account.state, id: 'state', text: STATE_WORDS[account.state] || account.state })),
      ...(account.state === 'waitingForCaptcha'
        ? [el('p', {}, link('/accounts/' + qq + '/captcha', '输入验证码，重新登录', { class: 'captcha-link' }))] : []),
      ...notices(account.notices)));
      part('profile', profile, () => {
      if (profile) {
        put(sections.profile, el('h2', { text: '我的信息' }), el('div', { class: 'facts' },
          el('span', {}, '金币：', el('b', { id: 'coins', text: String(profile.coins) })),
          el('span', {}, '等级：', el('b', { text: String(profile.level) })),
          el('span', {}, '经验：', el('b', { text: String(profile.experience) })),
          el('span', {}, '换卡箱：', el('b', { text: profile.exchangeBox.used + '/' + profile.exchangeBox.size })),
          el('span', {}, '保险箱：', el('b', { text: profile.safeBox.used + '/' + profile.safeBox.size })),
          el('span', {}, '抽卡数：', el('b', { id: 'draws', text: String(profile.drawsLeft) }))));
      } else {
        put(sections.profile, el('h2', { text: '我的信息' }), el('p', { class: 'hint', text: '还没有读到' }));
      }
      });
      part('stoves', account.stoves, () => put(sections.stoves, el('h2', { text: '我的炼炉' }),
        stoveRows(account.stoves, true, qq, stoveOutcome), stoveOutcome));
      const boxes = account.boxes || {};
      part('boxes', boxes, () => put(sections.boxes,
        el('h2', { text: '我的交换箱' }), boxTable(boxes.exchange, 0, qq, boxOutcome),
        el('h2', { text: '我的保险箱' }), boxTable(boxes.safe, 1, qq, boxOutcome), boxOutcome));
      const market = account.market || {};
      // The lists are long: folded, so that a phone reaches the switches and orders below them.
      part('market', market, () => {
        const unfolded = new Set([...sections.market.querySelectorAll('details[open]')].map((d) => d.id));
        put(sections.market,
        el('h2', { text: '市场' }),
        market.read ? el('p', { class: 'hint' }, countdown(market.secondsToChange || 0,
          (left) => '距离下次卡片更新还有' + Math.max(0, Math.ceil(left)) + '秒')) : null,
        el('details', { id: 'market-current' },
          el('summary', { text: '现市场（' + (market.current || []).length + ' 张）' }), marketList(market.current)),
        el('details', { id: 'market-next' },
          el('summary', { text: '下市场（' + (market.next || []).length + ' 张）' }), marketList(market.next)));
        for (const id of unfolded) sections.market.querySelector('#' + id).open = true;
      });
    };

    // --- 功能开关 ---
    const switchBoxes = new Map();
    const stealFriend = el('input', { type: 'text', id: 'steal-friend', inputmode: 'numeric', 'aria-label': '指定偷炉炼账号' });
    const secondaries = el('textarea', { id: 'secondaries', rows: 3, placeholder: '一行一个QQ号（不填则不改）', 'aria-label': '指定小号' });
    let secondariesEdited = false;
    secondaries.addEventListener('input', () => { secondariesEdited = true; });
    const switchesOutcome = el('div', { id: 'switches-outcome' });
    const switchGrid = el('div', { class: 'switches' }, SWITCHES.map(([key]) => {
      const box = el('input', { type: 'checkbox', 'data-key': key });
      switchBoxes.set(key, box);
      return el('label', {}, box, key);
    }));
    const fillSwitches = () => {
      const switches = account.settings && account.settings.switches;
      if (!switches) return;
      for (const [key, field] of SWITCHES) switchBoxes.get(key).checked = !!switches[field];
      stealFriend.value = switches.stealFriend || '';
    };
    const saveSwitches = el('button', { type: 'button', id: 'save-switches', text: '保存' });
    saveSwitches.addEventListener('click', async () => {
      const fields = {};
      for (const [key] of SWITCHES) fields[key] = switchBoxes.get(key).checked ? '1' : '0';
      fields['指定偷炉炼账号'] = stealFriend.value.trim();
      if (secondariesEdited) {
        fields['指定小号'] = secondaries.value.split('\n').map((line) => line.trim()).filter(Boolean).join(',');
      }
      const answer = await runAction(qq, 'switches', fields, switchesOutcome, saveSwitches);
      if (answer && answer.switches) {
        if (answer.switches['指定小号'] !== undefined) secondaries.value = answer.switches['指定小号'].split(',').filter(Boolean).join('\n');
        secondariesEdited = false;
      }
    });
    const switchesPanel = el('section', { class: 'panel', id: 'switches' }, el('h2', { text: '功能开关' }), switchGrid,
      el('div', { class: 'row' }, el('label', { for: 'steal-friend', text: '指定偷炉炼账号' }), stealFriend),
      el('div', {}, el('label', { for: 'secondaries', text: '指定小号' }), secondaries),
      el('div', { class: 'row' }, saveSwitches), switchesOutcome);

    // --- orders ---
    const refineOrder = el('textarea', { id: 'refine-order', 'aria-label': '炼卡（自顺）' });
    const stealOrder = el('textarea', { id: 'steal-order', 'aria-label': '炼卡（偷顺）' });
    const ordersOutcome = el('div', { id: 'orders-outcome' });
    let ordersEdited = false;
    for (const box of [refineOrder, stealOrder]) box.addEventListener('input', () => { ordersEdited = true; });
    const fillOrders = () => {
      const orders = account.settings && account.settings.orders;
      if (!orders || ordersEdited) return;
      refineOrder.value = orderNames(orders.refine);
      stealOrder.value = orderNames(orders.steal);
    };
    const saveOrders = el('button', { type: 'button', id: 'save-orders', text: '生成' });
    saveOrders.addEventListener('click', async () => {
      const answer = await runAction(qq, 'orders', {
        '自炉炼卡顺序': orderText(refineOrder.value, cat),
        '偷炉炼卡顺序': orderText(stealOrder.value, cat),
      }, ordersOutcome, saveOrders);
      if (answer && answer.ok) ordersEdited = false;
    });
    const ordersPanel = el('section', { class: 'panel', id: 'orders' }, el('h2', { text: '炼卡顺序' }),
      el('p', { class: 'hint', text: '一行一张卡片（卡片名或ID），从上往下炼' }),
      el('div', { class: 'orders' },
        el('div', {}, el('label', { for: 'refine-order', text: '炼卡（自顺）' }), refineOrder),
        el('div', {}, el('label', { for: 'steal-order', text: '炼卡（偷顺）' }), stealOrder)),
      el('div', { class: 'row' }, saveOrders), ordersOutcome);

    // --- commands ---
    const commandOutcome = el('div', { id: 'command-outcome' });
    const refineChooser = cardChooser(cat, 'refine');
    const refineButton = el('button', { type: 'button', id: 'refine', text: '自炼' });
    refineButton.addEventListener('click', () =>
      runAction(qq, 'refine', { card: refineChooser.cardSelect.value }, commandOutcome, refineButton));
    const startButton = el('button', { type: 'button', id: 'start', text: '按顺序开炉' });
    startButton.addEventListener('click', () => runAction(qq, 'start', {}, commandOutcome, startButton));
    const drawButton = el('button', { type: 'button', id: 'draw', text: '抽卡' });
    const drawCount = () => {
      const left = account.profile ? account.profile.drawsLeft : null;
      drawButton.textContent = left === null ? '抽卡' : '抽卡（剩 ' + left + ' 次）';
    };
    drawButton.addEventListener('click', () => runAction(qq, 'draw', {}, commandOutcome, drawButton));
    const commandsPanel = el('section', { class: 'panel', id: 'commands' }, el('h2', { text: '炼卡' }),
      el('div', { class: 'row' }, refineChooser.themeSelect, refineChooser.cardSelect, refineButton),
      el('div', { class: 'row' }, startButton, drawButton), commandOutcome);

    // --- 卡片分析 ---
    const planChooser = cardChooser(cat, 'plan');
    const planOutcome = el('div', { id: 'plan-outcome' });
    const planResult = el('div', { id: 'plan' });
    const planButton = el('button', { type: 'button', id: 'plan-run', text: '规划' });
    const writeButton = el('button', { type: 'button', id: 'plan-write', class: 'quiet', text: '写入炼卡顺序', disabled: true });
    const planStartButton = el('button', { type: 'button', id: 'plan-start', text: '写入并按顺序开炉', disabled: true });
    let plannedCard = '';
    const plan = async (fields, button) => {
      const answer = await runAction(qq, 'plan', fields, planOutcome, button);
      if (answer && answer.plan) {
        put(planResult, ...planView(answer.plan));
        plannedCard = answer.plan.planned ? String(answer.plan.card) : '';
        writeButton.disabled = planStartButton.disabled = !plannedCard;
        if (answer.written) ordersEdited = false;
      }
    };
    planButton.addEventListener('click', () => plan({ card: planChooser.cardSelect.value }, planButton));
    writeButton.addEventListener('click', () => plan({ card: plannedCard, write: '1' }, writeButton));
    planStartButton.addEventListener('click', () => plan({ card: plannedCard, write: '1', start: '1' }, planStartButton));
    planChooser.cardSelect.addEventListener('change', () => {
      writeButton.disabled = planStartButton.disabled = true;
    });
    const planPanel = el('section', { class: 'panel', id: 'planner' }, el('h2', { text: '卡片分析' }),
      el('div', { class: 'row' }, planChooser.themeSelect, planChooser.cardSelect, planButton),
      planResult, el('div', { class: 'row' }, writeButton, planStartButton), planOutcome);

    // --- 统计 ---
    const chartImages = CHARTS.map(([kind, caption]) => el('figure', {},
      el('img', { 'data-kind': kind, alt: caption, loading: 'lazy' })));
    const rangeButtons = RANGES.map(([range, caption]) => el('button', { type: 'button', class: 'quiet', 'data-range': range, text: caption }));
    const showRange = (range) => {
      for (const button of rangeButtons) button.classList.toggle('chosen', button.dataset.range === range);
      for (const figure of chartImages) {
        const image = figure.querySelector('img');
        image.src = '/api/accounts/' + qq + '/history/' + image.dataset.kind + '.svg?range=' + range;
      }
    };
    for (const button of rangeButtons) button.addEventListener('click', () => showRange(button.dataset.range));
    const chartsPanel = el('section', { class: 'panel charts', id: 'charts' }, el('h2', { text: '统计' }),
      el('div', { class: 'row' }, rangeButtons,
        el('a', { href: '/api/accounts/' + qq + '/history.csv', download: 'history-' + qq + '.csv', id: 'export-csv', text: '导出CSV' })),
      el('div', { class: 'grid two' }, chartImages));
    showRange('week');

    draw();
    drawCount();
    fillSwitches();
    fillOrders();
    addLines(((account.log && account.log.lines) || []).map((line) => ({ seq: line.sequence, text: line.text })));

    setView(
      el('p', {}, link('/', '← 全部帐号')),
      sections.head,
      el('div', { class: 'grid two' },
        el('div', {}, sections.profile, sections.stoves, commandsPanel, planPanel),
        el('div', {}, el('section', { class: 'panel', id: 'activity' }, el('h2', { text: '我的卡片信息' }), log),
          sections.boxes, sections.market, switchesPanel, ordersPanel)),
      chartsPanel);
    log.scrollTop = log.scrollHeight;

    let refreshing = false;
    let again = false;
    const refresh = async () => {
      if (refreshing) {
        again = true;
        return;
      }
      refreshing = true;
      try {
        do {
          again = false;
          const answer = await api('GET', '/api/accounts/' + qq);
          if (answer.status !== 200 || app.view !== view) return;
          account = answer.body;
          draw();
          drawCount();
          fillOrders();
          addLines(((account.log && account.log.lines) || []).map((line) => ({ seq: line.sequence, text: line.text })));
        } while (again);
      } catch (e) {
        if (e instanceof NotLoggedIn) loginPage('');
      } finally {
        refreshing = false;
      }
    };
    const view = {
      onLine: (data) => { if (data.qq === qq) addLines([data]); },
      onState: (data) => { if (data.qq === qq) refresh(); },
      onNotice: (data) => { if (data.qq === qq) refresh(); },
    };
    app.view = view;
  }

  // --- captcha ---

  async function captchaPage(qq) {
    const { status, body } = await api('GET', '/api/accounts/' + qq);
    if (status !== 200) {
      setView(el('p', { class: 'error', text: body.error || '读取失败' }), el('p', {}, link('/', '返回帐号列表')));
      return;
    }
    started();
    document.title = '验证码 ' + qq + ' - Tallowby魔卡';
    const back = el('p', {}, link('/accounts/' + qq, '← 帐号 ' + qq));
    const message = el('p', { id: 'captcha-message' });
    const panel = el('section', { class: 'panel captcha', id: 'captcha' });
    const waitForLogin = () => {
      app.view = {
        onState: (data) => {
          if (data.qq !== qq) return;
          if (data.state === 'loggedIn') {
            message.className = 'done';
            message.textContent = '登录成功';
            setTimeout(() => { if (location.pathname === '/accounts/' + qq + '/captcha') navigate('/accounts/' + qq); }, 800);
          } else if (data.state === 'waitingForCaptcha') {
            // A wrong code: the login asks again with a new image.
            drawForm('验证码不对，请看新的图片再输入');
          }
        },
      };
    };
    const drawForm = (note) => {
      const code = el('input', { type: 'text', id: 'captcha-code', autocomplete: 'off', autocapitalize: 'characters',
        maxlength: 32, required: true, pattern: '[A-Za-z0-9]+', 'aria-label': '验证码' });
      const image = el('img', { id: 'captcha-image', alt: '验证码图片', src: '/api/accounts/' + qq + '/captcha?t=' + Date.now() });
      const reload = el('button', { type: 'button', class: 'quiet', text: '看不清' });
      const fetchImage = () => { image.src = '/api/accounts/' + qq + '/captcha?t=' + Date.now(); };
      reload.addEventListener('click', fetchImage);
      // The login may put up its image a moment after it says it waits for one: asked again.
      let tries = 0;
      image.addEventListener('error', () => {
        if (tries++ < 30) setTimeout(() => { if (image.isConnected) fetchImage(); }, 1000);
      });
      const form = el('form', { id: 'captcha-form' },
        image, el('div', { class: 'row' }, code, el('button', { type: 'submit', text: '登录' }), reload));
      form.addEventListener('submit', async (event) => {
        event.preventDefault();
        const answer = await api('POST', '/api/accounts/' + qq + '/captcha', { code: code.value.trim() });
        if (answer.status === 200) {
          message.className = 'hint';
          message.textContent = '已提交，正在登录……';
          waitForLogin();
        } else {
          message.className = 'error';
          message.textContent = answer.body.error || '提交失败';
        }
      });
      message.className = note ? 'error' : '';
      message.textContent = note || '';
      put(panel, el('h1', { text: '帐号 ' + qq + ' 的验证码' }),
        el('p', { class: 'hint', text: '登录已过期。输入图片上的验证码，用保存的密码重新登录；其他帐号照常运行。' }),
        form, message);
      code.focus();
    };
    if (body.state === 'waitingForCaptcha') {
      drawForm('');
    } else {
      put(panel, el('h1', { text: '帐号 ' + qq + ' 的验证码' }),
        el('p', { class: 'hint', text: '这个帐号现在没有在等待验证码（' + (STATE_WORDS[body.state] || body.state) + '）。' }));
      app.view = { onState: (data) => { if (data.qq === qq && data.state === 'waitingForCaptcha') drawForm(''); } };
    }
    setView(back, panel);
  }

  // --- start ---

  async function boot() {
    // A reload in the same tab has its token: the page asks for its data at once (a request that
    // finds the session gone brings the login).
    if (app.csrf) {
      route();
      return;
    }
    const response = await fetch('/api/session', { credentials: 'same-origin' }).catch(() => null);
    if (!response) {
      setView(el('p', { class: 'error', text: '连接不上控制面板' }));
      return;
    }
    if (response.status === 401) {
      forgetToken();
      loginPage('');
      return;
    }
    const session = await response.json().catch(() => ({ password: true }));
    if (!app.csrf) {
      if (session.password) {
        loginPage('');
        return;
      }
      // Without a password the token is had for the asking; the panel is reachable only here.
      const { status, body } = await api('POST', '/api/login', { password: '' });
      if (status !== 200 || !body.csrf) {
        loginPage(body.error || '');
        return;
      }
      app.csrf = body.csrf;
      sessionStorage.setItem(TOKEN_KEY, body.csrf);
    }
    route();
  }

  boot();
})();
