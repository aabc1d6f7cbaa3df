#pragma once

namespace remote {

// The page's style sheet. Nothing on the page carries a style attribute: the policy admits
// only this nonce-carrying sheet.
inline constexpr const char kOverviewStyleSheet[] = R"CSS(
:root{--bg:#f5f5f7;--card:#fff;--text:#1d1d22;--muted:#6b6b76;--border:#e3e3e8;--green:#15803d;--red:#dc2626;
--violet:#7c3aed;--grey:#9ca3af;--shadow:0 1px 3px rgba(0,0,0,.08);
--btn-green:#15803d;--btn-red:#dc2626;--btn-violet:#7c3aed;--btn-grey:#6b7280;}
@media (prefers-color-scheme:dark){:root{--bg:#121216;--card:#1c1c22;--text:#ececf1;--muted:#9d9da8;
--border:#2e2e36;--green:#4ade80;--red:#f87171;--violet:#c4b5fd;--grey:#6b7280;--shadow:none;
--btn-green:#15803d;--btn-red:#b91c1c;--btn-violet:#6d28d9;--btn-grey:#4b5563;}}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--text);font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
.page{max-width:1100px;margin:0 auto;padding:32px 20px 48px}
.intro h1{margin:0 0 4px;font-size:26px}.intro p{margin:0 0 24px;color:var(--muted)}
.projects{display:grid;grid-template-columns:repeat(auto-fill,minmax(300px,1fr));gap:16px}
.empty{color:var(--muted)}
.card{background:var(--card);border:1px solid var(--border);border-radius:14px;padding:16px;box-shadow:var(--shadow);
display:flex;flex-direction:column;gap:12px}
.card-head{display:flex;gap:12px;align-items:flex-start}.card-text{min-width:0}
.project-name{margin:0;font-size:17px;overflow-wrap:anywhere}
.project-description{margin:2px 0 0;color:var(--muted);font-size:14px;overflow-wrap:anywhere}
.project-icon,.avatar,.logo{width:40px;height:40px;border-radius:10px;flex:none;object-fit:cover}
.avatar{border-radius:50%}
.initials{display:flex;align-items:center;justify-content:center;background:var(--border);color:var(--text);
font-weight:600;font-size:14px}
.status{font-size:13px;color:var(--muted)}.status::before{content:"";display:inline-block;width:8px;height:8px;
border-radius:50%;background:currentColor;margin-right:6px}
.status.running{color:var(--green)}.status.starting{color:var(--violet)}.status.error{color:var(--red)}
.actions{display:flex;gap:8px;flex-wrap:wrap}
.btn{display:inline-flex;align-items:center;gap:6px;border:0;border-radius:9px;padding:8px 14px;font:inherit;
font-weight:600;color:#fff;cursor:pointer;text-decoration:none}
.btn-start{background:var(--btn-green)}.btn-stop{background:var(--btn-red)}.btn-open{background:var(--btn-violet)}
.btn-unavailable{background:var(--btn-grey);opacity:.6}
.message{min-height:1em;margin:16px 0}.message.error{background:rgba(220,38,38,.1);color:var(--red);
border:1px solid var(--red);border-radius:10px;padding:10px 14px}
.session-panel{display:flex;justify-content:space-between;gap:16px;margin-top:32px;background:var(--card);
border:1px solid var(--border);border-radius:14px;padding:14px 18px}
.panel-block{display:flex;align-items:center;gap:10px;min-width:0}
.panel-text{display:flex;flex-direction:column;min-width:0}
.panel-label{font-size:12px;color:var(--muted)}.panel-value{font-weight:600;overflow:hidden;text-overflow:ellipsis;
white-space:nowrap}.panel-small{font-size:12px;color:var(--muted)}
.os-badge{width:36px;height:36px;margin:2px;flex:none}
@media (max-width:720px){.session-panel{flex-direction:column}.organization-block .logo{order:-1}}
.overlay{position:fixed;inset:0;display:flex;align-items:center;justify-content:center;background:rgba(0,0,0,.35);
backdrop-filter:blur(4px);z-index:10}.overlay.top{z-index:20}.overlay[hidden]{display:none}
.dialog{background:var(--card);color:var(--text);border-radius:16px;padding:22px;max-width:440px;width:calc(100% - 40px);
box-shadow:0 10px 40px rgba(0,0,0,.3)}
.dialog-head{display:flex;justify-content:space-between;align-items:center;gap:12px}.dialog h2{margin:0 0 8px;font-size:19px}
.close{border:0;background:none;color:var(--muted);font-size:24px;cursor:pointer;line-height:1}
#missingToolList{margin:8px 0 0;padding-left:20px}#missingToolList li+li{margin-top:6px}#missingToolList small{display:block;color:var(--muted)}
.spinner{width:32px;height:32px;border:3px solid var(--border);border-top-color:var(--violet);border-radius:50%;
animation:spin 1s linear infinite;margin-bottom:12px}@keyframes spin{to{transform:rotate(360deg)}}
.icon{flex:none}
)CSS";

// The page's script. It reads its data from OVERVIEW_DATA, written just before it. Every
// outside text goes into the page as text (textContent, attributes), never as markup, and
// every address it writes into a link or an image is http(s) or relative.
inline constexpr const char kOverviewScript[] = R"JS(
(function () {
  'use strict';
  var DATA = OVERVIEW_DATA;
  var LABELS = DATA.labels;
  var STORAGE_KEY = DATA.storageKey;
  var snapshotText = '';
  var current = { buttons: DATA.buttons, statuses: DATA.statuses, actions: DATA.actions };
  var language = 'de';

  function has(object, key) { return object && Object.prototype.hasOwnProperty.call(object, key); }
  function byId(id) { return document.getElementById(id); }

  function safeUrl(value) {
    if (typeof value !== 'string') return '';
    var url = value.trim();
    if (!url || /[\u0000-\u001f\u007f]/.test(url)) return '';
    try {
      var parsed = new URL(url, window.location.href);
      if (parsed.protocol === 'http:' || parsed.protocol === 'https:') return url;
    } catch (e) {}
    return '';
  }

  function icon(name) {
    var template = byId('icon-' + name);
    return template ? template.content.cloneNode(true) : document.createDocumentFragment();
  }

  function swapForInitials(img) {
    var box = document.createElement('div');
    box.className = img.className + ' initials';
    box.textContent = img.getAttribute('data-fallback') || '?';
    if (img.parentNode) img.parentNode.replaceChild(box, img);
  }

  function watchImages() {
    document.querySelectorAll('img[data-fallback]').forEach(function (img) {
      img.addEventListener('error', function () { swapForInitials(img); });
      if (img.complete && img.naturalWidth === 0) swapForInitials(img);
    });
  }

  function chooseLanguage() {
    try {
      var stored = window.localStorage.getItem(STORAGE_KEY);
      if (stored && has(LABELS, stored)) return stored;
    } catch (e) {}
    var browser = (navigator.language || 'de').toLowerCase();
    return browser.indexOf('de') === 0 ? 'de' : 'en';
  }

  function applyLanguage(lang) {
    if (!has(LABELS, lang)) lang = 'de';
    language = lang;
    var set = LABELS[lang];
    try { window.localStorage.setItem(STORAGE_KEY, lang); } catch (e) {}
    document.documentElement.lang = lang;
    document.title = set.title;
    byId('page-title').textContent = set.title;
    byId('page-subtitle').textContent = set.subtitle;
    document.querySelectorAll('[data-i18n]').forEach(function (el) {
      var key = el.getAttribute('data-i18n');
      if (has(set, key) && typeof set[key] === 'string') el.textContent = set[key];
    });
    document.querySelectorAll('[data-os]').forEach(function (el) {
      var label = el.querySelector('[data-role="os-label"]');
      if (!label) return;
      var os = el.getAttribute('data-os');
      label.textContent = has(set.osNames, os) ? set.osNames[os] : set.osNames.other;
    });
    current = {
      buttons: { start: set.start, clone: set.clone, stop: set.stop, open: set.open },
      statuses: set.statuses,
      actions: set.actions
    };
    if (snapshotText) {
      try { applyProjects(JSON.parse(snapshotText)); } catch (e) {}
    }
  }

  function missingOf(project) {
    var list = Array.isArray(project.missingDependencies) ? project.missingDependencies : [];
    return list.map(function (name) { return String(name).trim(); }).filter(function (name) { return name; });
  }

  function makeButton(classes, iconName, text) {
    var button = document.createElement('button');
    button.type = 'button';
    button.className = classes;
    button.appendChild(icon(iconName));
    var label = document.createElement('span');
    label.textContent = text;
    button.appendChild(label);
    return button;
  }

  function renderActions(area, project) {
    while (area.firstChild) area.removeChild(area.firstChild);
    var slug = String(project.projectSlug || '');
    var id = String(project.projectId || '');
    var name = String(project.projectName || '');
    var running = project.status === 'running';
    var button;
    if (running) {
      button = makeButton('btn btn-stop', 'stop', current.buttons.stop);
      button.setAttribute('data-action', 'stop');
      button.setAttribute('data-slug', slug);
      button.setAttribute('data-id', id);
    } else {
      var clone = project.needsClone === true;
      var missing = missingOf(project);
      if (missing.length) {
        button = makeButton('btn btn-start btn-unavailable', clone ? 'clone' : 'play',
                            clone ? current.buttons.clone : current.buttons.start);
        button.setAttribute('data-action', 'missing');
        button.setAttribute('data-name', name);
        button.setAttribute('data-tools', JSON.stringify(missing));
      } else {
        button = makeButton('btn btn-start', clone ? 'clone' : 'play',
                            clone ? current.buttons.clone : current.buttons.start);
        button.setAttribute('data-action', 'start');
        button.setAttribute('data-slug', slug);
        button.setAttribute('data-id', id);
        button.setAttribute('data-needs-clone', clone ? 'true' : 'false');
        button.setAttribute('data-name', name);
      }
    }
    area.appendChild(button);
    var href = safeUrl(project.remoteUrl);
    if (running && href) {
      var link = document.createElement('a');
      link.className = 'btn btn-open';
      link.href = href;
      link.target = '_blank';
      link.rel = 'noopener noreferrer';
      link.appendChild(icon('open'));
      var text = document.createElement('span');
      text.textContent = current.buttons.open;
      link.appendChild(text);
      area.appendChild(link);
    }
  }

  function applyProjects(projects) {
    if (!Array.isArray(projects)) return;
    document.querySelectorAll('[data-project-id]').forEach(function (card) {
      var id = card.getAttribute('data-project-id');
      var project = null;
      for (var i = 0; i < projects.length; i++) {
        if (projects[i] && projects[i].projectId === id) { project = projects[i]; break; }
      }
      if (!project) return;
      var status = typeof project.status === 'string' ? project.status : '';
      var statusEl = card.querySelector('[data-role="status"]');
      if (statusEl) {
        var key = (status || 'stopped').toLowerCase();
        statusEl.textContent = has(current.statuses, key) ? current.statuses[key] : status;
        statusEl.className = 'status' + (/^(running|starting|error)$/.test(status) ? ' ' + status : '');
      }
      var area = card.querySelector('[data-role="actions"]');
      if (area) renderActions(area, project);
    });
  }

  function setMessage(text, isError) {
    var el = byId('message');
    el.textContent = text || '';
    el.className = 'message' + (isError && text ? ' error' : '');
  }

  function offlineText() { return current.actions.agentOffline || current.actions.failed; }

  function loadingOpen() { return !byId('loadingOverlay').hidden; }
  function openLoading(title, message) {
    byId('loadingTitle').textContent = title || '';
    byId('loadingMessage').textContent = message || '';
    byId('loadingOverlay').hidden = false;
  }
  function closeLoading() { byId('loadingOverlay').hidden = true; }

  // One poll at a time: a slow agent would otherwise pile up polls, and an older answer that
  // arrives late would put back a state the page had already left. A poll asked for while one
  // is under way (after an action) follows it.
  var polling = false;
  var pollAgain = false;

  function pollOverview(fresh) {
    if (loadingOpen()) return Promise.resolve();
    if (polling) {
      if (fresh) pollAgain = true;
      return Promise.resolve();
    }
    polling = true;
    return fetchOverview().then(function () {
      polling = false;
      if (pollAgain) {
        pollAgain = false;
        return pollOverview(true);
      }
    });
  }

  function fetchOverview() {
    return fetch('/api/overview/projects', { cache: 'no-store', credentials: 'same-origin' })
      .then(function (response) {
        if (!response.ok) { setMessage(offlineText(), true); return; }
        setMessage('', false);
        return response.json().then(function (body) {
          var projects = body && Array.isArray(body.projects) ? body.projects : [];
          var text = JSON.stringify(projects);
          if (text !== snapshotText) {
            snapshotText = text;
            applyProjects(projects);
          }
        });
      })
      .catch(function () {});
  }

  function postAction(slug, action, id, options) {
    setMessage('', false);
    options = options || {};
    if (options.title || options.message) openLoading(options.title, options.message);
    return fetch('/api/agent/projects/' + encodeURIComponent(slug) + '/' + action, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ projectId: id })
    }).then(function (response) {
      if (!response.ok) {
        return response.text().catch(function () { return ''; }).then(function (text) {
          closeLoading();
          setMessage(text || current.actions.failed, true);
        });
      }
      closeLoading();
      return pollOverview(true);
    }, function () {
      closeLoading();
      setMessage(offlineText(), true);
    });
  }

  function withProject(text, name) { return String(text || '').replace('{project}', name); }

  function startProject(slug, id, needsClone, name) {
    if (!needsClone) return postAction(slug, 'start', id);
    return postAction(slug, 'start', id, {
      title: current.actions.cloneInProgressTitle,
      message: withProject(current.actions.cloneInProgressMessage, name || slug)
    });
  }

  function stopProject(slug, id) { return postAction(slug, 'stop', id); }

  function showMissingDependencies(name, tools) {
    var actions = LABELS[language].actions;
    byId('missingTitle').textContent = actions.missingDependenciesTitle || actions.missingDependencies;
    byId('missingBody').textContent =
      withProject(actions.missingDependenciesBody || actions.missingDependencies, name || '');
    var list = byId('missingToolList');
    while (list.firstChild) list.removeChild(list.firstChild);
    var names = Array.isArray(tools) && tools.length ? tools : null;
    if (names) {
      names.forEach(function (tool) {
        var item = document.createElement('li');
        item.textContent = String(tool);
        if (actions.missingDependenciesInstallHint) {
          var hint = document.createElement('small');
          hint.textContent = actions.missingDependenciesInstallHint;
          item.appendChild(hint);
        }
        list.appendChild(item);
      });
    } else {
      var only = document.createElement('li');
      only.textContent = actions.missingDependencies;
      list.appendChild(only);
    }
    byId('missingOverlay').hidden = false;
  }

  function closeMissing() { byId('missingOverlay').hidden = true; }

  document.addEventListener('click', function (event) {
    var target = event.target.closest ? event.target.closest('[data-action]') : null;
    if (!target) return;
    var action = target.getAttribute('data-action');
    var slug = target.getAttribute('data-slug') || '';
    var id = target.getAttribute('data-id') || '';
    var name = target.getAttribute('data-name') || '';
    if (action === 'start') startProject(slug, id, target.getAttribute('data-needs-clone') === 'true', name);
    else if (action === 'stop') stopProject(slug, id);
    else if (action === 'missing') {
      var tools = [];
      try { tools = JSON.parse(target.getAttribute('data-tools') || '[]'); } catch (e) {}
      showMissingDependencies(name, tools);
    }
  });
  byId('missingClose').addEventListener('click', closeMissing);
  byId('missingOverlay').addEventListener('click', function (event) {
    if (event.target === byId('missingOverlay')) closeMissing();
  });

  watchImages();
  snapshotText = DATA.snapshot;
  applyLanguage(chooseLanguage());
  window.setInterval(function () { pollOverview(false); }, DATA.pollIntervalMs);
  pollOverview(false);
})();
)JS";

} // namespace remote
