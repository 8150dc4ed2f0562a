// The printers' page: lists every printer with its receipts, and follows the event stream so that new
// receipts, faults and the receipt in progress show without a reload. Text from the printers is only ever
// set as text (textContent, attributes), never parsed as markup.
"use strict";

const printers = new Map(); // name -> {section, shown: Set of numbers, oldest}
let faultWords = [];
let token = sessionStorage.getItem("printer-token");

function api(name) {
  return "/api/printers/" + encodeURIComponent(name);
}

// A request that changes a printer; asks for the token once when the server wants one.
async function change(url, body, type) {
  for (;;) {
    const headers = {"Content-Type": type || "application/json"};
    if (token)
      headers["Authorization"] = "Bearer " + token;
    const response = await fetch(url, {method: "POST", headers, body});
    if (response.status === 401) {
      const given = prompt("This printer asks for its token:");
      if (!given)
        return null;
      token = given.trim();
      sessionStorage.setItem("printer-token", token);
      continue;
    }
    const answer = await response.json();
    if (!response.ok)
      alertStatus(answer.error || response.statusText);
    return answer;
  }
}

function alertStatus(text) {
  const status = document.getElementById("connection");
  status.textContent = text;
}

function showState(state) {
  const p = printers.get(state.name);
  if (!p)
    return;
  const s = p.section;
  s.querySelector(".line").textContent = state.line;
  const status = s.querySelector(".status");
  status.textContent = state.status.length ? state.status.join(", ") : "not ready";
  status.classList.toggle("stopped", !state.status.includes("ready"));
  for (const button of s.querySelectorAll(".faults button"))
    button.setAttribute("aria-pressed", String(state.faults.includes(button.dataset.fault)));
  s.querySelector(".counters").textContent =
      state.receipts + " receipts, " + state.bytes + " bytes received, " + state.connections + " connections" +
      (state.held ? ", " + state.held + " commands held" : "");
}

function receiptItem(name, r) {
  const item = document.getElementById("receipt").content.firstElementChild.cloneNode(true);
  item.dataset.number = r.number;
  const img = item.querySelector("img.paper");
  img.src = r.png;
  img.width = r.width;
  img.height = r.height;
  // The picture's alternative is what the receipt says.
  img.alt = r.lines.length ? r.lines.join("\n") : "Receipt " + r.number + " (no text)";
  item.querySelector(".number").textContent = "#" + r.number;
  const time = item.querySelector("time");
  time.dateTime = r.time;
  time.textContent = new Date(r.time).toLocaleString();
  item.querySelector(".client").textContent = r.client ? "from " + r.client : "";
  item.querySelector(".size").textContent = r.bytes + " bytes in " + r.duration_ms + " ms";
  if (r.compare) {
    const verdict = item.querySelector(".verdict");
    verdict.textContent = r.compare.match ? "matches its golden receipt" : r.compare.dots + " dots differ";
    verdict.classList.add(r.compare.match ? "match" : "differ");
    if (!r.compare.match && r.diff) {
      const diff = item.querySelector("details.diff");
      diff.hidden = false;
      diff.querySelector("img").src = r.diff;
    }
  }
  if (r.unknown.length)
    item.querySelector(".unknown").textContent = r.unknown.length + " unknown: " + r.unknown.join(", ");
  for (const kind of ["png", "pdf", "log", "bin"]) {
    const link = item.querySelector("a." + kind);
    link.href = r[kind];
    link.download = name + "-receipt-" + r.number + "." + kind;
  }
  // The log and the bytes are read when opened: a page of many receipts loads only their pictures.
  const log = item.querySelector("details.log-text");
  log.addEventListener("toggle", async () => {
    if (log.open && !log.dataset.loaded) {
      log.querySelector("pre").textContent = await (await fetch(r.log)).text();
      log.dataset.loaded = "1";
    }
  });
  const hex = item.querySelector("details.hex");
  hex.addEventListener("toggle", async () => {
    if (hex.open && !hex.dataset.loaded) {
      const bytes = new Uint8Array(await (await fetch(r.bin)).arrayBuffer());
      const shown = bytes.subarray(0, 65536);
      let out = "";
      for (let i = 0; i < shown.length; i += 16) {
        const row = Array.from(shown.subarray(i, i + 16), b => b.toString(16).padStart(2, "0"));
        out += i.toString(16).padStart(8, "0") + "  " + row.join(" ") + "\n";
      }
      if (bytes.length > shown.length)
        out += "… " + (bytes.length - shown.length) + " more bytes in the .bin\n";
      hex.querySelector("pre").textContent = out;
      hex.dataset.loaded = "1";
    }
  });
  return item;
}

// Adds receipts to a printer's list: newer ones at the top, older ones (a page further back) at the end.
function addReceipts(name, list, older) {
  const p = printers.get(name);
  if (!p)
    return;
  const ol = p.section.querySelector(".receipts");
  for (const r of list) {
    if (p.shown.has(r.number))
      continue;
    p.shown.add(r.number);
    const item = receiptItem(name, r);
    if (older) {
      ol.append(item);
    } else {
      // Before the first one numbered lower: the list stays newest first however events arrive.
      const after = Array.from(ol.children).find(li => Number(li.dataset.number) < r.number);
      item.classList.add("new");
      ol.insertBefore(item, after || null);
    }
    p.oldest = Math.min(p.oldest, r.number);
  }
}

async function loadPage(name) {
  const p = printers.get(name);
  const before = p.oldest === Infinity ? 0 : p.oldest;
  const list = await (await fetch(api(name) + "/receipts?limit=50&before=" + before)).json();
  addReceipts(name, list, true);
  p.section.querySelector(".more").hidden = list.length < 50 || p.oldest <= 1;
}

function printerSection(state) {
  const section = document.getElementById("printer").content.firstElementChild.cloneNode(true);
  const name = state.name;
  section.dataset.name = name;
  section.querySelector(".name").textContent = name;
  section.setAttribute("aria-label", "Printer " + name);
  const faults = section.querySelector(".faults");
  for (const word of faultWords) {
    const button = document.createElement("button");
    button.type = "button";
    button.dataset.fault = word;
    button.textContent = word;
    button.setAttribute("aria-pressed", "false");
    button.setAttribute("aria-label", "Fault " + word);
    button.addEventListener("click", async () => {
      const on = button.getAttribute("aria-pressed") !== "true";
      const state = await change(api(name) + "/faults", JSON.stringify(on ? {set: [word]} : {clear: [word]}));
      if (state && state.name)
        showState(state);
    });
    faults.append(button);
  }
  section.querySelector(".feed").addEventListener("click", () => change(api(name) + "/feed", "{}"));
  const print = async file => {
    const made = await change(api(name) + "/jobs", await file.arrayBuffer(), "application/octet-stream");
    if (Array.isArray(made))
      addReceipts(name, made, false);
  };
  section.querySelector("input.job").addEventListener("change", event => {
    for (const file of event.target.files)
      print(file);
    event.target.value = "";
  });
  section.addEventListener("dragover", event => {
    event.preventDefault();
    section.classList.add("dropping");
  });
  section.addEventListener("dragleave", () => section.classList.remove("dropping"));
  section.addEventListener("drop", event => {
    event.preventDefault();
    section.classList.remove("dropping");
    for (const file of event.dataTransfer.files)
      print(file);
  });
  const history = section.querySelector("a.history");
  history.href = api(name) + "/receipts.pdf";
  history.download = name + ".pdf";
  section.querySelector(".more").addEventListener("click", () => loadPage(name));
  return section;
}

let progressPending = new Set();
function showProgress(event) {
  const p = printers.get(event.printer);
  if (!p)
    return;
  const figure = p.section.querySelector(".progress");
  figure.hidden = event.height <= 0;
  // At most one picture on its way per printer: a fast printer does not queue up requests.
  if (figure.hidden || progressPending.has(event.printer))
    return;
  progressPending.add(event.printer);
  const img = figure.querySelector("img");
  img.onload = img.onerror = () => progressPending.delete(event.printer);
  img.src = api(event.printer) + "/paper.png?at=" + Date.now();
}

// Everything shown is fetched again: after a start, or a reconnect too late to replay what was missed.
async function reload() {
  faultWords = await (await fetch("/api/faults")).json();
  const states = await (await fetch("/api/printers")).json();
  const main = document.getElementById("printers");
  main.replaceChildren();
  printers.clear();
  for (const state of states) {
    const section = printerSection(state);
    main.append(section);
    printers.set(state.name, {section, shown: new Set(), oldest: Infinity});
    showState(state);
  }
  await Promise.all(states.map(state => loadPage(state.name)));
}

function follow() {
  // The stream is opened first: a receipt that ends while the lists load arrives as an event, and is
  // shown once.
  const events = new EventSource("/api/events");
  const status = document.getElementById("connection");
  events.onopen = () => {
    status.textContent = "Live";
    status.classList.remove("lost");
  };
  events.onerror = () => {
    status.textContent = "Connection lost: reconnecting…";
    status.classList.add("lost");
  };
  events.addEventListener("receipt", e => {
    const r = JSON.parse(e.data);
    addReceipts(r.printer, [r], false);
    const p = printers.get(r.printer);
    if (p)
      p.section.querySelector(".progress").hidden = true;
  });
  events.addEventListener("state", e => showState(JSON.parse(e.data)));
  events.addEventListener("progress", e => showProgress(JSON.parse(e.data)));
  events.addEventListener("reset", () => reload());
  return reload();
}

follow();
