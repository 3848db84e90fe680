// The web console: every view is built from halsend's JSON API, and every
// action goes to the agent through it under the person's own logon.
"use strict";

const RIGHT_LOCAL = 0x08000000;
// Rights masks of the agent's methods, so the page offers only what the
// person's rights allow (the agent decides all the same).
const METHOD_MASKS = {
  CreateArray: 0x8000004, DeleteArray: 0x8000008, rename: 16, RebuildArray: 0xF7FFFFFF, SyncArray: 0xF7FFFFFF,
  SetCachePolicy: 0x800003C, SetSmart: 0x800003C, TurnOnBuzzer: 64, SilentBuzzer: 64,
  AddReceiptor: 64, DelReceiptor: 64, SetEmailNoticeList: 64, SetReportNoticeList: 64, SetProperty: 64,
  CreateUser: 2, DeleteUser: 2, changeright: 2,
};
const TYPE = { enclosureChannel: 7, enclosure: 17, channel: 20, disk: 21, array: 25, adapter: 26, battery: 29 };
const DEGRADED = -2147483647, OFFLINE = -2147483646;
// The layouts the agent takes, by its layout numbers, with the disk counts each allows.
const LAYOUTS = [
  { value: 0, text: "RAID 0 (striping)", mode: "RAID0(STRIPING)", fits: (n) => n >= 2 },
  { value: 1, text: "RAID 1 (mirror)", mode: "RAID1(MIRROR)", fits: (n) => n === 2 },
  { value: 2, text: "RAID 0+1 (stripe-mirroring)", mode: "RAID0+1(STRIPE-MIRRORING)", fits: (n) => n >= 4 && n % 2 === 0 },
  { value: 3, text: "RAID 3 (dedicated parity)", mode: "RAID3(PARITY-DEDICATED)", fits: (n) => n >= 3 },
  { value: 4, text: "RAID 5 (distributed parity)", mode: "RAID5(PARITY-DISTRIBUTED)", fits: (n) => n >= 3 },
  { value: 5, text: "Span", mode: "SPAN", fits: (n) => n >= 2 },
  { value: 6, text: "JBOD", mode: "JBOD", fits: (n) => n === 1 },
];
const RIGHT_BITS = [[1, "own account"], [2, "administrator"], [4, "create arrays"], [8, "delete arrays"],
  [16, "rename arrays"], [32, "adapter settings"], [64, "machine settings"]];

const state = { session: null, fleet: [], sort: "trouble", tree: null, stream: null, refreshTimer: 0 };

// ---- small helpers -------------------------------------------------------

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v === null || v === undefined || v === false) continue;
    if (k === "class") node.className = v;
    else if (k === "text") node.textContent = v;
    else if (k.startsWith("on")) node.addEventListener(k.slice(2), v);
    else node.setAttribute(k, v === true ? "" : v);
  }
  for (const c of children.flat()) {
    if (c !== null && c !== undefined && c !== false) node.append(c instanceof Node ? c : String(c));
  }
  return node;
}

function $(selector) { return document.querySelector(selector); }

async function api(method, url, body) {
  const headers = { Accept: "application/json" };
  if (body !== undefined) headers["Content-Type"] = "application/json";
  if (method !== "GET" && state.session) headers["X-CSRF-Token"] = state.session.csrf;
  const response = await fetch(url, { method, headers, credentials: "same-origin",
    body: body === undefined ? undefined : JSON.stringify(body) });
  let data = {};
  try { data = await response.json(); } catch (e) { data = { error: "halsend sent no answer one can read" }; }
  if (response.status === 401 && url !== "/api/session") {
    lostLogon("Your logon has ended (logged off or idle too long). Please log on again.");
  }
  return { status: response.status, ok: response.ok, data };
}

function say(text, failed) {
  const m = $("#message");
  m.textContent = text || "";
  m.className = failed ? "error" : "";
}

function enc(text) { return encodeURIComponent(text); }
function slashPath(path) { return path.replace(/^\\/, "").replace(/\\/g, "/"); }
function lastName(path) { return path.slice(path.lastIndexOf("\\") + 1); }
function parentPath(path) { const i = path.lastIndexOf("\\"); return i <= 0 ? "\\" : path.slice(0, i); }

// Status words are 32-bit numbers the agent may write unsigned.
function statusWord(text) {
  let v = Number.parseInt(text, 10);
  if (Number.isNaN(v)) return 0;
  if (v > 2147483647) v -= 4294967296;
  return v;
}

function arrayState(status) {
  if (status === OFFLINE) return { word: "offline", tone: "bad" };
  if (status === DEGRADED) return { word: "critical", tone: "bad" };
  const words = { 0: "normal", 256: "synchronising", 512: "rebuilding", 768: "expanding", 1536: "initialising" };
  if (status in words) return { word: words[status], tone: status === 0 ? "ok" : status === 512 ? "bad" : "warn" };
  return { word: "unknown state " + status, tone: "idle" };
}

function diskState(status) {
  if (status === DEGRADED || status === OFFLINE) return { word: "failed", tone: "bad" };
  if (status === 256) return { word: "free or spare", tone: "idle" };
  if (status === 512) return { word: "in an array", tone: "ok" };
  return { word: "unknown state " + status, tone: "idle" };
}

function badge(cls, s) { return el("span", { class: cls + " badge " + s.tone, text: s.word }); }

function rightsOn(host) {
  const a = state.session && state.session.agents[host];
  return a && a.state === "up" ? a.rights : null;
}

// Whether the person's rights on the agent allow the method.
function may(host, method) {
  const rights = rightsOn(host);
  if (rights === null) return false;
  if (rights === -1) return true;
  return (rights & (METHOD_MASKS[method] & ~RIGHT_LOCAL)) !== 0;
}

// Sends one action and shows the agent's answer next to the control.
async function act(host, messageNode, body, done) {
  messageNode.textContent = "Sending…";
  messageNode.className = "action-message";
  const r = await api("POST", "/api/agents/" + enc(host) + "/invoke", body);
  if (!r.ok) {
    messageNode.textContent = r.data.error || "The request failed.";
    messageNode.className = "action-message failed";
    return r;
  }
  const good = r.data.code === 800 || r.data.code === 0;
  messageNode.textContent = r.data.sentence || r.data.text;
  messageNode.className = "action-message " + (good ? "done" : "failed");
  // A redraw after the change replaces the control; the page keeps the answer.
  say(messageNode.textContent, !good);
  if (done && (r.data.code === 800 || r.data.code === 0)) done(r.data);
  return r;
}

function confirmFirst(text) {
  const dialog = $("#confirm");
  $("#confirm-text").textContent = text;
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => resolve(dialog.returnValue === "yes"), { once: true });
    dialog.returnValue = "";
    dialog.showModal();
    $("#confirm-no").focus();
  });
}

function messageSlot() { return el("p", { class: "action-message", role: "status", "aria-live": "polite" }); }

// ---- tree access ---------------------------------------------------------

function folderMap(tree) {
  const map = new Map();
  for (const f of tree.folders) {
    const values = {};
    const methods = {};
    for (const e of f.entries) {
      if (e.attribute.startsWith("m")) methods[e.name] = Number(e.value);
      else if (!e.attribute.startsWith("o")) values[e.name] = e.value;
    }
    map.set(f.path, { path: f.path, type: f.type, values, methods, eta: f.etaSeconds });
  }
  return map;
}

function childrenOf(map, path, type) {
  const out = [];
  for (const f of map.values()) {
    if (f.path !== path && parentPath(f.path) === path && (type === undefined || f.type === type)) out.push(f);
  }
  return out;
}

function below(map, path, type) {
  const out = [];
  for (const f of map.values()) {
    if (f.path.startsWith(path + "\\") && f.type === type) out.push(f);
  }
  return out;
}

function handleOf(folder) { return (folder.values.handle || "").split(";")[0]; }

// ---- logon ---------------------------------------------------------------

function showLogon(error) {
  state.session = null;
  closeStream();
  $("#nav").hidden = true;
  $("#view").replaceChildren();
  say("");
  $("#logon-page").hidden = false;
  $("#logon-error").textContent = error || "";
  $("#user").focus();
}

function lostLogon(text) { if (state.session) showLogon(text); }

async function logOn(event) {
  event.preventDefault();
  const button = $("#logon-submit");
  button.disabled = true;
  $("#logon-error").textContent = "Logging on to the agents…";
  const password = $("#password");
  const r = await api("POST", "/api/session", { user: $("#user").value, password: password.value });
  password.value = "";
  button.disabled = false;
  if (!r.ok) {
    $("#logon-error").textContent = r.data.error || "The logon failed.";
    return;
  }
  startSession(r.data);
  if (!location.hash || location.hash === "#/fleet") route();
  else location.hash = "#/fleet";
}

function startSession(session) {
  state.session = session;
  $("#logon-page").hidden = true;
  $("#nav").hidden = false;
  $("#logon-error").textContent = "";
  $("#whoami").textContent = "Logged on as " + session.user;
  const admin = Object.values(session.agents).some((a) => a.state === "up" && (a.rights === -1 || (a.rights & 2)));
  $("#nav-users").hidden = !admin;
  openStream();
}

async function logOff() {
  await api("DELETE", "/api/session");
  showLogon("You are logged off.");
}

// ---- live updates --------------------------------------------------------

function openStream() {
  closeStream();
  const source = new EventSource("/api/stream");
  state.stream = source;
  source.addEventListener("open", () => document.body.setAttribute("data-stream", "open"));
  source.addEventListener("hello", () => document.body.setAttribute("data-stream", "open"));
  source.addEventListener("error", () => document.body.removeAttribute("data-stream"));
  for (const kind of ["tree", "agent", "event", "resync"]) source.addEventListener(kind, scheduleRefresh);
  source.addEventListener("logout", () => lostLogon("Your logon has ended. Please log on again."));
}

function closeStream() {
  if (state.stream) state.stream.close();
  state.stream = null;
  document.body.removeAttribute("data-stream");
}

// Changes come in bursts (a rebuild moves every few seconds); one redraw
// follows each burst. A form being filled in is left alone.
function scheduleRefresh() {
  clearTimeout(state.refreshTimer);
  state.refreshTimer = setTimeout(() => {
    const typing = document.activeElement && document.activeElement.matches("#view form input:not([type=checkbox]), #view form select");
    if (typing || document.querySelector("#view form.editing, #confirm[open]")) return;
    route(true);
  }, 300);
}

// ---- fleet ---------------------------------------------------------------

function worstOf(agent) {
  if (!agent.up) return { word: "unknown", tone: "idle", rank: 1 };
  if (agent.arrays.offline) return { word: "offline", tone: "bad", rank: 4 };
  if (agent.arrays.critical) return { word: "critical", tone: "bad", rank: 3 };
  if (agent.arrays.functional) return { word: "normal", tone: "ok", rank: 0 };
  return { word: "no arrays", tone: "idle", rank: 0 };
}

function trouble(agent) { return (agent.up ? 0 : 10) + worstOf(agent).rank * 2 + agent.failedDisks; }

const ACTIVITY_WORDS = { synchronising: "synchronising", rebuilding: "rebuilding", expanding: "expanding",
  initialising: "initialising" };

async function showFleet(view) {
  const r = await api("GET", "/api/agents");
  if (!r.ok) return say(r.data.error, true);
  state.fleet = r.data.agents;
  const sorters = {
    trouble: (a, b) => trouble(b) - trouble(a) || a.host.localeCompare(b.host),
    host: (a, b) => a.host.localeCompare(b.host),
    disks: (a, b) => b.failedDisks - a.failedDisks || a.host.localeCompare(b.host),
  };
  const agents = state.fleet.slice().sort(sorters[state.sort]);
  const sortButton = (key, text) => el("button", { type: "button", "data-sort": key,
    "aria-pressed": state.sort === key ? "true" : "false",
    onclick: () => { state.sort = key; showFleet(view); } }, text);
  const rows = agents.map((a) => {
    const worst = worstOf(a);
    const link = el("a", { class: "agent-link", href: "#/agent/" + enc(a.host) }, a.host);
    const mine = state.session.agents[a.host];
    return el("tr", { "data-agent": a.host },
      el("td", { "data-label": "Agent" }, link, mine && mine.state === "up" ? "" :
        el("div", { class: "note", text: a.up ? "You are not logged on here: log off and on again to act on it." : "" })),
      el("td", { class: "state", "data-label": "Agent state" },
        el("span", { class: "badge " + (a.up ? "ok" : "bad"), text: a.up ? "up" : "down" }),
        a.up || !a.problem ? "" : el("div", { class: "note", text: a.problem })),
      el("td", { class: "worst", "data-label": "Worst array" }, el("span", { class: "badge " + worst.tone, text: worst.word })),
      el("td", { class: "failed-disks", "data-label": "Failed disks", text: String(a.failedDisks) }),
      el("td", { class: "activities", "data-label": "Running" }, a.activities.length === 0 ? "none" :
        a.activities.map((t) => el("div", {}, t.array + ": " + (ACTIVITY_WORDS[t.activity] || t.activity) + " " + t.percent + " %"))),
      el("td", { class: "recent", "data-label": "Newest events" }, a.recentEvents.length === 0 ? "none" :
        a.recentEvents.slice().reverse().slice(0, 3).map((e) => el("div", {}, e.severityText + ": " + e.title))));
  });
  view.replaceChildren(
    el("h2", {}, "Fleet"),
    el("div", { class: "controls", role: "group", "aria-label": "Sort by" }, "Sort by: ",
      sortButton("trouble", "trouble first"), sortButton("host", "name"), sortButton("disks", "failed disks")),
    el("div", { class: "table-wrap" }, el("table", { id: "fleet", class: "stack" },
      el("thead", {}, el("tr", {}, ["Agent", "State", "Worst array", "Failed disks", "Running", "Newest events"].map((h) => el("th", { scope: "col" }, h)))),
      el("tbody", {}, rows))));
}

// ---- one agent -----------------------------------------------------------

async function loadTree(host) {
  const r = await api("GET", "/api/agents/" + enc(host) + "/tree?path=/");
  if (!r.ok) { say(r.data.error, true); return null; }
  return folderMap(r.data);
}

function prop(name, value) { return [el("dt", {}, name), el("dd", {}, value)]; }

function activityOf(folder) {
  const status = statusWord(folder.values.Status);
  const names = { 256: "Synchronisation", 512: "Rebuild", 768: "Expansion", 1536: "Initialisation" };
  const percent = Number.parseInt(folder.values.percent, 10);
  if (!(status in names) || Number.isNaN(percent) || percent < 0) return null;
  return { name: names[status], percent, paused: folder.values.ThrottleStatus === "4" };
}

function etaText(folder) {
  if (folder.eta === undefined) return "time left: estimating…";
  const seconds = Math.max(0, Math.round(folder.eta));
  const h = Math.floor(seconds / 3600), m = Math.floor((seconds % 3600) / 60), s = seconds % 60;
  return "time left: about " + (h ? h + " h " : "") + (h || m ? m + " min " : "") + (h ? "" : s + " s");
}

function arrayView(host, map, folder) {
  const st = arrayState(statusWord(folder.values.Status));
  const message = messageSlot();
  const id = slashPath(folder.path);
  const act1 = (body, done) => act(host, message, body, done);
  const activity = activityOf(folder);
  const controls = el("div", { class: "controls" });
  const members = childrenOf(map, folder.path, TYPE.disk);
  if (may(host, "rename")) {
    controls.append(el("button", { type: "button", class: "rename", onclick: () => renameForm(host, folder, controls, message) }, "Rename"));
  }
  if ("RebuildArray" in folder.methods && may(host, "RebuildArray")) {
    controls.append(el("button", { type: "button", class: "rebuild", onclick: () => rebuild(host, map, folder, message) }, "Rebuild"));
  }
  if ("SyncArray" in folder.methods && may(host, "SyncArray")) {
    const running = activity && activity.name === "Synchronisation";
    if (!running) controls.append(el("button", { type: "button", class: "sync-start",
      onclick: () => act1({ path: folder.path, method: "SyncArray", arguments: "512" }, scheduleRefresh) }, "Start synchronisation"));
    else if (activity.paused) controls.append(el("button", { type: "button", class: "sync-continue",
      onclick: () => act1({ path: folder.path, method: "SyncArray", arguments: "256" }, scheduleRefresh) }, "Continue synchronisation"));
    else controls.append(el("button", { type: "button", class: "sync-pause",
      onclick: () => act1({ path: folder.path, method: "SyncArray", arguments: "1024" }, scheduleRefresh) }, "Pause synchronisation"));
  }
  if (may(host, "DeleteArray")) {
    controls.append(el("button", { type: "button", class: "delete danger", onclick: async () => {
      const name = folder.values.name || lastName(folder.path);
      if (await confirmFirst("Delete the array \"" + name + "\"? Its data is lost.")) {
        act1({ path: parentPath(folder.path), method: "DeleteArray", arguments: handleOf(folder) }, scheduleRefresh);
      }
    } }, "Delete"));
  }
  return el("div", { class: "array", "data-array": id },
    el("h4", {}, "Array " + (folder.values.name || lastName(folder.path)) + " ", badge("array-state", st)),
    activity ? el("div", { class: "activity" },
      el("label", {}, activity.name + (activity.paused ? " (paused) " : " ") + activity.percent + " % ",
        el("progress", { max: "100", value: String(activity.percent) }, activity.percent + " %")),
      " ", el("span", { class: "eta", text: activity.paused ? "paused" : etaText(folder) })) : "",
    el("dl", { class: "props" }, prop("Layout", folder.values.RAID_Mode || "unknown"), prop("Size", folder.values.Size || "unknown"),
      prop("Members", members.map((d) => lastName(d.path)).join(", ") || "none")),
    controls, message);
}

function renameForm(host, folder, controls, message) {
  if (controls.querySelector("form")) return;
  const input = el("input", { class: "rename-name", "aria-label": "New name", value: folder.values.name || "", maxlength: "15" });
  const form = el("form", { class: "editing rename-form" }, input,
    el("button", { type: "submit", class: "rename-submit" }, "Save name"),
    el("button", { type: "button", onclick: () => { form.remove(); scheduleRefresh(); } }, "Cancel"));
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    act(host, message, { path: folder.path, command: "set", method: "name", arguments: input.value },
      () => { form.remove(); scheduleRefresh(); });
  });
  controls.append(form);
  input.focus();
}

// A rebuild names the lost member; the controller puts a free disk of the
// adapter in its place, so there must be one.
async function rebuild(host, map, folder, message) {
  const adapter = parentPath(folder.path);
  const failed = (d) => diskState(statusWord(d.values.Status)).word === "failed";
  const lost = childrenOf(map, folder.path, TYPE.disk).find(failed) || below(map, adapter, TYPE.disk).find(failed);
  const problem = !freeDisks(map, adapter).length ? "There is no free disk on this adapter to rebuild onto."
    : !lost ? "No member of this array has failed; there is nothing to rebuild." : "";
  if (problem) {
    message.textContent = problem;
    message.className = "action-message failed";
    return;
  }
  act(host, message, { path: folder.path, method: "RebuildArray", arguments: "512@" + handleOf(lost) }, scheduleRefresh);
}

function freeDisks(map, adapter) {
  return below(map, adapter, TYPE.disk).filter((d) =>
    map.has(parentPath(d.path)) && map.get(parentPath(d.path)).type === TYPE.channel && statusWord(d.values.Status) === 256);
}

function diskView(disk) {
  const st = diskState(statusWord(disk.values.Status));
  return el("div", { class: "disk", "data-disk": slashPath(disk.path) },
    el("h4", {}, "Disk " + slashPath(disk.path).split("/").slice(-2).join(" ") + " ", badge("disk-state", st)),
    el("dl", { class: "props" }, prop("Model", disk.values.Model || disk.values.model || "unknown"),
      prop("Size", disk.values.Size || "unknown")));
}

function adapterSettings(host, adapter) {
  const message = messageSlot();
  const toggle = (label, method, current, cls) => {
    if (!may(host, method)) return "";
    const on = current === "1";
    return el("button", { type: "button", class: cls, onclick: () =>
      act(host, message, { path: adapter.path, method, arguments: on ? "0" : "1" }, scheduleRefresh) },
    label + ": " + (on ? "on, turn off" : "off, turn on"));
  };
  const buzzer = may(host, "TurnOnBuzzer") ? [
    el("button", { type: "button", class: "buzzer-on", onclick: () => act(host, message, { path: adapter.path, method: "TurnOnBuzzer", arguments: "" }) }, "Sound the buzzer"),
    el("button", { type: "button", class: "buzzer-off", onclick: () => act(host, message, { path: adapter.path, method: "SilentBuzzer", arguments: "" }) }, "Silence the buzzer")] : [];
  return el("div", { class: "part adapter-settings" },
    el("div", { class: "controls" },
      toggle("Disk write cache", "SetCachePolicy", adapter.values.GetCachePolicy, "write-cache"),
      toggle("SMART checks", "SetSmart", adapter.values.GetSmart, "smart"), buzzer),
    adapter.values.GetCachePolicy !== undefined ? el("p", { class: "note", text: "A change of the write cache takes effect when the machine restarts." }) : "",
    message);
}

function partsView(map, adapter) {
  const parts = [];
  const enclosures = below(map, adapter.path, TYPE.enclosure).concat(below(map, adapter.path, TYPE.enclosureChannel));
  for (const e of enclosures) {
    const v = e.values;
    const details = Object.keys(v).filter((k) => k !== "handle").map((k) => prop(k, v[k]));
    parts.push(el("div", { class: "part enclosure", "data-enclosure": slashPath(e.path) },
      el("h4", {}, "Enclosure " + lastName(e.path)), el("dl", { class: "props" }, details)));
  }
  for (const b of below(map, adapter.path, TYPE.battery)) {
    const v = b.values;
    const failed = /fault|alarm|fail/i.test(v.Status || v.ChargeStatus || "");
    parts.push(el("div", { class: "part battery" }, el("h4", {}, "Battery ",
      badge("battery-state", { word: failed ? "failed" : "good", tone: failed ? "bad" : "ok" })),
    el("dl", { class: "props" }, Object.keys(v).filter((k) => k !== "handle").map((k) => prop(k, v[k])))));
  }
  return parts;
}

function createForm(host, map, adapter) {
  const free = freeDisks(map, adapter.path);
  const message = messageSlot();
  const layout = el("select", { id: "layout", name: "layout" });
  const init = el("input", { type: "checkbox", id: "array-init", checked: true });
  const fillLayouts = () => {
    const n = form.querySelectorAll("input.free-disk:checked").length;
    const keep = layout.value;
    layout.replaceChildren(...LAYOUTS.filter((l) => l.fits(n)).map((l) => el("option", { value: String(l.value) }, l.text)));
    if ([...layout.options].some((o) => o.value === keep)) layout.value = keep;
    layout.disabled = layout.options.length === 0;
  };
  const disks = free.map((d) => el("label", { class: "free-disk-label" },
    el("input", { type: "checkbox", class: "free-disk", value: slashPath(d.path), "data-handle": handleOf(d), onchange: () => fillLayouts() }),
    " " + slashPath(d.path).split("/").slice(-2).join(" ") + " " + (d.values.Model || "") + " " + (d.values.Size || "")));
  const form = el("form", { id: "create-form", class: "editing", "data-adapter": slashPath(adapter.path) },
    el("fieldset", {}, el("legend", {}, "Free disks"), disks.length ? disks : el("p", {}, "This adapter has no free disk.")),
    el("label", { for: "layout" }, "Layout "), layout,
    el("label", {}, " ", init, " Initialise (RAID 5)"),
    el("label", { for: "array-name" }, " Name "), el("input", { id: "array-name", maxlength: "15", required: true }),
    el("div", { class: "controls" }, el("button", { id: "create-submit", type: "submit", class: "primary" }, "Create the array"),
      el("button", { type: "button", id: "create-cancel", onclick: () => { form.remove(); route(true); } }, "Cancel")),
    message);
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    const chosen = [...form.querySelectorAll("input.free-disk:checked")].map((c) => c.getAttribute("data-handle"));
    const l = LAYOUTS.find((x) => String(x.value) === layout.value);
    if (!l || !l.fits(chosen.length)) {
      message.textContent = "Choose disks and a layout their number allows.";
      message.className = "action-message failed";
      return;
    }
    const fields = [$("#array-name").value, l.mode, "0"];
    if (l.value === 4) fields.push(init.checked ? "1" : "0");
    fields.push(String(chosen.length), ...chosen, "128");
    act(host, message, { path: adapter.path, method: "CreateArray", arguments: fields.join("@") }, () => {
      form.classList.remove("editing");
      scheduleRefresh();
    });
  });
  fillLayouts();
  return form;
}

async function showAgent(view, host) {
  if (!state.fleet.length) { const r = await api("GET", "/api/agents"); if (r.ok) state.fleet = r.data.agents; }
  const map = await loadTree(host);
  if (!map) return;
  const agent = state.fleet.find((a) => a.host === host);
  const adapters = [...map.values()].filter((f) => f.type === TYPE.adapter);
  const mine = state.session.agents[host];
  const blocks = adapters.map((adapter) => {
    const arrays = below(map, adapter.path, TYPE.array);
    const disks = below(map, adapter.path, TYPE.disk).filter((d) => map.has(parentPath(d.path)) && map.get(parentPath(d.path)).type === TYPE.channel);
    const slot = el("div", { class: "create-slot" });
    const createButton = may(host, "CreateArray") ? el("button", { type: "button", id: adapters.length === 1 || adapter === adapters[0] ? "create-array" : null,
      class: "create-array primary", onclick: () => { slot.replaceChildren(createForm(host, map, adapter)); $("#array-name").focus(); } },
    "Create an array") : "";
    return el("section", { class: "card adapter", "data-adapter": slashPath(adapter.path) },
      el("h3", {}, "Adapter " + slashPath(adapter.path) + (adapter.values.HardWare ? " (" + adapter.values.HardWare + ")" : "")),
      adapterSettings(host, adapter),
      el("h4", {}, "Arrays"), arrays.length ? arrays.map((a) => arrayView(host, map, a)) : el("p", {}, "No arrays."),
      el("div", { class: "controls" }, createButton), slot,
      el("h4", {}, "Disks"), disks.map((d) => diskView(d)),
      partsView(map, adapter));
  });
  view.replaceChildren(el("div", { id: "agent", "data-agent": host },
    el("h2", {}, "Agent " + host + " ", el("span", { class: "state badge " + (agent && agent.up ? "ok" : "bad"), text: agent && agent.up ? "up" : "down" })),
    mine && mine.state === "up" ? "" : el("p", { class: "note", text: "You are not logged on to this agent, so its actions are not offered. Log off and on again to act on it." }),
    el("p", {}, el("a", { href: "#/events/" + enc(host) }, "Events of " + host), " · ",
      el("a", { href: "#/settings/" + enc(host) }, "Settings of " + host)),
    blocks.length ? blocks : el("p", {}, "This agent has no RAID adapter.")));
}

// ---- events --------------------------------------------------------------

function eventFolders(map) {
  return [...map.values()].filter((f) => f.values.HasEvent && f.values.HasEvent !== "0").map((f) => f.path);
}

async function hostChooser(view, title, target) {
  const r = await api("GET", "/api/agents");
  if (!r.ok) return say(r.data.error, true);
  if (r.data.agents.length === 1) return location.replace("#/" + target + "/" + enc(r.data.agents[0].host));
  view.replaceChildren(el("h2", {}, title), el("ul", {}, r.data.agents.map((a) =>
    el("li", {}, el("a", { href: "#/" + target + "/" + enc(a.host) }, a.host), a.up ? "" : " (down)"))));
}

async function showEvents(view, host, again) {
  const map = await loadTree(host);
  if (!map) return;
  const folders = eventFolders(map);
  const ev = state.events && state.events.host === host ? state.events : { host, folder: folders[0], pages: [""], page: 0, severity: "" };
  state.events = ev;
  if (!folders.includes(ev.folder)) ev.folder = folders[0];
  if (!ev.folder) return view.replaceChildren(el("h2", {}, "Events of " + host), el("p", {}, "This agent keeps no event logs."));
  if (again && ev.page !== 0) return;
  const from = ev.pages[ev.page];
  const r = await api("GET", "/api/agents/" + enc(host) + "/events?folder=" + enc(slashPath(ev.folder)) + "&limit=20" + (from ? "&from=" + enc(from) : ""));
  if (!r.ok) return say(r.data.error, true);
  const shown = r.data.events.filter((e) => !ev.severity || e.severityText.toLowerCase() === ev.severity);
  const folderSelect = el("select", { id: "event-folder", onchange: (e) => { ev.folder = e.target.value; ev.pages = [""]; ev.page = 0; showEvents(view, host); } },
    folders.map((f) => el("option", { value: f, selected: f === ev.folder }, slashPath(f) || "machine")));
  const severities = ["", "information", "warning", "error", "critical"];
  const severitySelect = el("select", { id: "severity", onchange: (e) => { ev.severity = e.target.value; showEvents(view, host); } },
    severities.map((s) => el("option", { value: s, selected: s === ev.severity }, s || "all severities")));
  const rows = shown.map((e) => el("tr", { class: "event" },
    el("td", { class: "time", "data-label": "Time" }, new Date(e.time * 1000).toLocaleString()),
    el("td", { class: "severity", "data-label": "Severity" }, e.severityText),
    el("td", { class: "title", "data-label": "Event" }, e.title),
    el("td", { class: "detail", "data-label": "Detail" }, e.detail)));
  view.replaceChildren(el("h2", {}, "Events of " + host),
    el("div", { class: "controls" }, el("label", { for: "event-folder" }, "Folder "), folderSelect,
      el("label", { for: "severity" }, " Severity "), severitySelect),
    el("div", { class: "table-wrap" }, el("table", { id: "events", class: "stack" },
      el("thead", {}, el("tr", {}, ["Time", "Severity", "Event", "Detail"].map((h) => el("th", { scope: "col" }, h)))),
      el("tbody", {}, rows))),
    rows.length ? "" : el("p", {}, "No events on this page."),
    el("div", { class: "controls" },
      el("button", { type: "button", id: "events-prev", disabled: ev.page === 0, onclick: () => { ev.page -= 1; showEvents(view, host); } }, "Newer"),
      el("span", {}, "Page " + (ev.page + 1)),
      el("button", { type: "button", id: "events-next", disabled: !r.data.next || r.data.events.length < 20, onclick: () => {
        ev.pages[ev.page + 1] = r.data.next; ev.page += 1; showEvents(view, host);
      } }, "Older")));
}

// ---- settings ------------------------------------------------------------

async function noticeList(host, method) {
  const r = await api("POST", "/api/agents/" + enc(host) + "/invoke", { path: "\\", method, arguments: "" });
  if (!r.ok || !r.data.lines || !r.data.lines.length) return "";
  const line = r.data.lines[0];
  return line.split("@").slice(2).join("@");
}

async function showSettings(view, host) {
  const map = await loadTree(host);
  if (!map) return;
  const root = map.get("\\");
  const v = root ? root.values : {};
  const allowed = may(host, "SetProperty");
  const field = (name, label, type) => {
    const message = messageSlot();
    const input = el("input", { id: "setting-" + name, value: v[name] || "", type: type || "text", disabled: !allowed });
    return el("form", { class: "setting", "data-setting": name, onsubmit: (e) => {
      e.preventDefault();
      act(host, message, { path: "\\", command: "set", method: name, arguments: input.value }, scheduleRefresh);
    } }, el("label", { for: "setting-" + name }, label + " "), input,
    allowed ? el("button", { type: "submit" }, "Save") : "", message);
  };
  const enable = messageSlot();
  const mailOn = v.bEmailEnable === "1";
  const receivers = (v.ReceiptorList || "").split(/[;,]/).map((s) => s.trim()).filter(Boolean);
  const receiverMessage = messageSlot();
  const newReceiver = el("input", { id: "new-receiver", "aria-label": "New receiver", placeholder: "Name <name@example.com>" });
  const lists = [["GetEmailNoticeList", "SetEmailNoticeList", "Events mailed"], ["GetReportNoticeList", "SetReportNoticeList", "Events pushed to servers"]];
  const listForms = await Promise.all(lists.map(async ([get, set, label]) => {
    const message = messageSlot();
    const input = el("input", { id: "list-" + set, value: await noticeList(host, get), disabled: !may(host, set) });
    return el("form", { class: "setting", "data-setting": set, onsubmit: (e) => {
      e.preventDefault();
      act(host, message, { path: "\\", method: set, arguments: input.value });
    } }, el("label", { for: "list-" + set }, label + " (count, then event ids, joined by @) "), input,
    may(host, set) ? el("button", { type: "submit" }, "Save") : "", message);
  }));
  view.replaceChildren(el("h2", {}, "Settings of " + host),
    el("section", { class: "card" }, el("h3", {}, "Mail"),
      el("p", {}, "Mail is ", el("span", { class: "badge " + (mailOn ? "ok" : "idle"), text: mailOn ? "on" : "off" }), " ",
        allowed ? el("button", { type: "button", id: "mail-toggle", onclick: () =>
          act(host, enable, { path: "\\", command: "set", method: "bEmailEnable", arguments: mailOn ? "0" : "1" }, scheduleRefresh) },
        mailOn ? "Turn mail off" : "Turn mail on") : ""), enable,
      field("SMTPServer", "Mail server address"), field("EmailID", "Sender"), field("PollFrequency", "Seconds between event collections", "number")),
    el("section", { class: "card" }, el("h3", {}, "Receivers"),
      el("ul", { id: "receivers" }, receivers.length ? receivers.map((name) => el("li", {}, name + " ",
        may(host, "DelReceiptor") ? el("button", { type: "button", class: "remove-receiver", onclick: () =>
          act(host, receiverMessage, { path: "\\", method: "DelReceiptor", arguments: name }, scheduleRefresh) }, "Remove") : "")) : el("li", {}, "none")),
      may(host, "AddReceiptor") ? el("form", { id: "add-receiver", onsubmit: (e) => {
        e.preventDefault();
        act(host, receiverMessage, { path: "\\", method: "AddReceiptor", arguments: newReceiver.value }, scheduleRefresh);
      } }, newReceiver, el("button", { type: "submit" }, "Add receiver")) : "", receiverMessage),
    el("section", { class: "card" }, el("h3", {}, "Notice lists"), listForms));
}

// ---- users ---------------------------------------------------------------

function rightsWords(mask) {
  if (mask === -1 || mask === -134217729) return "all rights";
  const words = RIGHT_BITS.filter(([bit]) => mask & bit).map(([, w]) => w);
  return words.length ? words.join(", ") : "no rights";
}

async function showUsers(view, host) {
  const map = await loadTree(host);
  if (!map) return;
  const users = childrenOf(map, "\\Users");
  const admin = may(host, "CreateUser");
  const message = messageSlot();
  const rows = users.map((u) => {
    const name = lastName(u.path);
    const rowMessage = messageSlot();
    const right = Number.parseInt(u.values.right, 10);
    const rights = el("input", { class: "user-rights", "aria-label": "Rights of " + name, value: Number.isNaN(right) ? "" : String(right) });
    return el("tr", { class: "user", "data-user": name },
      el("td", { "data-label": "User" }, name),
      el("td", { "data-label": "Rights" }, Number.isNaN(right) ? "not shown" : rightsWords(right)),
      el("td", { "data-label": "Change" }, admin ? [
        el("form", { class: "change-rights", onsubmit: (e) => {
          e.preventDefault();
          act(host, rowMessage, { path: u.path, method: "changeright", arguments: rights.value }, scheduleRefresh);
        } }, rights, el("button", { type: "submit" }, "Change rights")),
        el("button", { type: "button", class: "delete-user danger", onclick: async () => {
          if (await confirmFirst("Delete the user \"" + name + "\"?")) {
            act(host, rowMessage, { path: "\\Users", method: "DeleteUser", arguments: name }, scheduleRefresh);
          }
        } }, "Delete")] : "", rowMessage));
  });
  const newName = el("input", { id: "new-user", required: true });
  const newPassword = el("input", { id: "new-user-password", type: "password", autocomplete: "new-password" });
  const newRights = el("select", { id: "new-user-rights" },
    el("option", { value: "1" }, "ordinary user"), el("option", { value: "-134217729" }, "administrator"));
  view.replaceChildren(el("h2", {}, "Users of " + host),
    el("div", { class: "table-wrap" }, el("table", { id: "users", class: "stack" },
      el("thead", {}, el("tr", {}, ["User", "Rights", "Change"].map((h) => el("th", { scope: "col" }, h)))), el("tbody", {}, rows))),
    admin ? el("form", { id: "create-user", class: "card", onsubmit: (e) => {
      e.preventDefault();
      act(host, message, { path: "\\Users", method: "CreateUser", arguments: [newName.value, newPassword.value, newRights.value].join("@") },
        () => { newPassword.value = ""; scheduleRefresh(); });
    } }, el("h3", {}, "New user"), el("label", { for: "new-user" }, "Name "), newName,
    el("label", { for: "new-user-password" }, " Password "), newPassword,
    el("label", { for: "new-user-rights" }, " Rights "), newRights,
    el("button", { type: "submit", id: "create-user-submit" }, "Create"), message) : el("p", {}, "Only administrators manage users."));
}

// ---- routing -------------------------------------------------------------

async function route(again) {
  if (!state.session) return;
  const view = $("#view");
  const parts = (location.hash || "#/fleet").slice(2).split("/").map(decodeURIComponent);
  const page = parts[0] || "fleet";
  const host = parts[1];
  for (const a of document.querySelectorAll("nav a")) a.removeAttribute("aria-current");
  const nav = $("#nav-" + (page === "agent" ? "fleet" : page));
  if (nav) nav.setAttribute("aria-current", "page");
  if (!again) say("");
  const pages = {
    fleet: () => showFleet(view),
    agent: () => showAgent(view, host),
    events: () => host ? showEvents(view, host, again) : hostChooser(view, "Events: choose an agent", "events"),
    settings: () => host ? showSettings(view, host) : hostChooser(view, "Settings: choose an agent", "settings"),
    users: () => host ? showUsers(view, host) : hostChooser(view, "Users: choose an agent", "users"),
  };
  await (pages[page] || pages.fleet)();
  if (!again) {
    const heading = view.querySelector("h2");
    if (heading) { heading.tabIndex = -1; heading.focus({ preventScroll: true }); }
  }
}

async function start() {
  $("#logon").addEventListener("submit", logOn);
  $("#logout").addEventListener("click", logOff);
  window.addEventListener("hashchange", () => route(false));
  const r = await api("GET", "/api/session");
  if (r.ok) { startSession(r.data); route(false); } else showLogon("");
}

document.addEventListener("DOMContentLoaded", start);
