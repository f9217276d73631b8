// The operator console in a real browser: headless Chromium (Debian's) driven through
// puppeteer-core, against a real ringfall-backend with its console on loopback.
//   RINGFALL_BACKEND_EXE  the backend (default: build/default/server/ringfall-backend)
//   RINGFALL_CONSOLE_SCREENSHOTS  a folder: the pages are saved there as PNG files
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const backendExe = process.env.RINGFALL_BACKEND_EXE || path.join(root, "build/default/server/ringfall-backend");
const chromium = process.env.RINGFALL_CHROMIUM || "/usr/bin/chromium";
const shots = process.env.RINGFALL_CONSOLE_SCREENSHOTS || "";
const SECRET = "test-operator-secret-7d1c";
const NASTY = `<script>window.__pwned = 1</script><img src=x onerror="window.__pwned=2">`;

let work, backend, api, consoleUrl, browser, attacker, attackerUrl;

// The backend prints its address, then the console's, on its first two lines.
async function startBackend() {
  work = fs.mkdtempSync(path.join(os.tmpdir(), "ringfall-console-"));
  fs.writeFileSync(path.join(work, "secret"), SECRET + "\n", { mode: 0o600 });
  fs.copyFileSync(path.join(root, "content/backend/title-data.json"), path.join(work, "title-data.json"));
  // The game's title with a cash-out a test player can afford in one day's grants.
  const title = JSON.parse(fs.readFileSync(path.join(root, "content/backend/title.json"), "utf8"));
  for (const item of title.catalog) item.price = 100;
  // Its survey, offerwall and shop-video grants stand for rewards: the provider postbacks and
  // the ad networks' callbacks that prove them are tested with the backend's own tests.
  delete title.postbacks;
  delete title.adRewards;
  fs.writeFileSync(path.join(work, "title.json"), JSON.stringify(title));
  backend = spawn(backendExe, ["serve", "--data-dir", path.join(work, "data"), "--title",
    path.join(work, "title.json"), "--title-data", path.join(work, "title-data.json"),
    "--threads", "2", "--console-port", "0", "--console-secret-file", path.join(work, "secret")],
    { stdio: ["ignore", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: backend.stdout });
  const seen = [];
  await new Promise((resolve, reject) => {
    backend.once("exit", (code) => reject(new Error(`the backend exited with ${code}`)));
    lines.on("line", (line) => {
      seen.push(line);
      if (seen.length === 2) resolve();
    });
  });
  api = seen[0];
  consoleUrl = seen[1].replace(/^console /, "");
}

async function call(name, body, ticket) {
  const headers = { "Content-Type": "application/json" };
  if (ticket) headers["X-Authorization"] = ticket;
  const answer = await fetch(`${api}/Client/${name}`, { method: "POST", headers, body: JSON.stringify(body) });
  const json = await answer.json();
  assert.equal(answer.status, 200, JSON.stringify(json));
  return json.data;
}

// What every client is served: the title data in the backend's database.
async function titleData() {
  const ticket = (await call("LoginWithCustomID", { TitleId: "4F2A1", CustomId: "custom-plain-player" })).SessionTicket;
  return (await call("GetTitleData", {}, ticket)).Data;
}

async function makePlayer(customId, grants) {
  const login = await call("LoginWithCustomID", { TitleId: "4F2A1", CustomId: customId, CreateAccount: true });
  for (const [amount, source, key] of grants)
    await call("AddUserVirtualCurrency", { VirtualCurrency: "CO", Amount: amount,
      CustomTags: { GrantSource: source, IdempotencyKey: key } }, login.SessionTicket);
  return login.PlayFabId;
}

// Each test is an operator of its own: a browser context with its own cookies.
async function newPage() {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  // The console's pages allow no fetch of their own; the tests' fetches are tools, not pages.
  await page.setBypassCSP(true);
  await page.setViewport({ width: 1280, height: 900 });
  return page;
}

async function logIn(page, secret = SECRET) {
  await page.goto(`${consoleUrl}/login`);
  await page.type("input[name=secret]", secret);
  await Promise.all([page.waitForNavigation(), page.click("button[type=submit]")]);
}

async function shot(page, name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
}

// A PayPal cash-out of $1 as the app sends it: the item bought, then the request naming it.
async function cashOut(ticket, playFabId, name) {
  const bought = await call("PurchaseItem", { ItemId: "1 USD", VirtualCurrency: "CO", Price: 100 }, ticket);
  const form = new URLSearchParams({ FullNameFieldValue: name, PaypalEmailFieldValue: "player@example.com",
    DollarAmountValue: "1", PlayfabIdValue: playFabId, UserCountryValue: "India",
    UserPayoutDateValue: "12/20/2026 03:31:30", GameNameValue: "Ringfall", ItemInstanceId: bought.Items[0].ItemInstanceId });
  const answer = await fetch(`${api}/PaypalPayout.php`, { method: "POST", body: form });
  assert.equal(answer.status, 200, await answer.text());
}

let nasty, plain, payee;

before(async () => {
  await startBackend();
  nasty = await makePlayer(NASTY, [[120, "survey", "survey-1"]]);
  plain = await makePlayer("custom-plain-player", [[300, "offerwall", "ow-1"], [40, "shopvideo", "sv-1"],
    [500, "survey", "survey-2"]]);
  const login = await call("LoginWithCustomID", { TitleId: "4F2A1", CustomId: "payee", CreateAccount: true });
  payee = login.PlayFabId;
  await call("AddUserVirtualCurrency", { VirtualCurrency: "CO", Amount: 500,
    CustomTags: { GrantSource: "survey", IdempotencyKey: "survey-3" } }, login.SessionTicket);
  await cashOut(login.SessionTicket, payee, "Ann Approved");
  await cashOut(login.SessionTicket, payee, "Rita <b>Rejected</b>");
  browser = await puppeteer.launch({ executablePath: chromium, headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"] });
  // Another site (localhost is not the console's 127.0.0.1) whose page posts a form to the console.
  attacker = http.createServer((request, response) => {
    response.setHeader("Content-Type", "text/html");
    response.end(`<form id="f" method="post" action="${consoleUrl}/settings">
      <input name="key" value="AppForceUpdate"><input name="value" value="true"><input name="action" value="set">
      <input name="csrf" value="guessed"></form><script>document.getElementById("f").submit()</script>`);
  });
  await new Promise((resolve) => attacker.listen(0, "127.0.0.1", resolve));
  attackerUrl = `http://localhost:${attacker.address().port}/`;
});

after(async () => {
  await browser?.close();
  attacker?.close();
  if (backend && backend.exitCode === null) {
    backend.kill("SIGTERM");
    await new Promise((resolve) => backend.once("exit", resolve));
  }
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

test("a wrong secret is refused and logged; the right one opens the players page", async () => {
  const page = await newPage();
  await logIn(page, "not-the-secret-at-all");
  assert.match(await page.$eval("p.error", (e) => e.textContent), /Wrong operator secret/);
  assert.ok(page.url().endsWith("/login"));
  await page.goto(`${consoleUrl}/players`);
  assert.ok(page.url().endsWith("/login"), "the players page needs a login");

  await logIn(page);
  assert.ok(page.url().endsWith("/players"));
  const cookies = await page.cookies();
  const session = cookies.find((c) => c.name === "rf_console");
  assert.ok(session && session.httpOnly && session.sameSite === "Strict", JSON.stringify(cookies));
  await page.goto(`${consoleUrl}/audit`);
  const actions = await page.$$eval("tbody tr td:nth-child(4)", (cells) => cells.map((c) => c.textContent));
  assert.deepEqual(actions.slice(0, 2), ["login", "login refused"]);
  await page.browserContext().close();
});

test("a player name holding markup is shown as text and runs nothing", async () => {
  const page = await newPage();
  await logIn(page);
  await page.goto(`${consoleUrl}/players`);
  await shot(page, "players");
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.$("main script, main img"), null);
  const text = await page.$eval("main", (e) => e.textContent);
  assert.ok(text.includes(NASTY), "the custom id shows as it is");
  await page.goto(`${consoleUrl}/players?q=${encodeURIComponent(NASTY)}`);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.$eval("input[name=q]", (e) => e.value), NASTY);
  await page.goto(`${consoleUrl}/player?id=${nasty}`);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.browserContext().close();
});

test("find a player by custom id or PlayFab id and page through the ledger by source", async () => {
  const page = await newPage();
  await logIn(page);
  for (const search of ["custom-plain-player", plain.toLowerCase()]) {
    await page.goto(`${consoleUrl}/players`);
    await page.type("input[name=q]", search);
    await Promise.all([page.waitForNavigation(), page.click("form.search button")]);
    const ids = await page.$$eval("tbody tr td:first-child", (cells) => cells.map((c) => c.textContent));
    assert.deepEqual(ids, [plain], search);
  }
  await Promise.all([page.waitForNavigation(), page.click("tbody a")]);
  assert.match(await page.$eval("main", (e) => e.textContent), /Balance CO840/);
  const rows = await page.$$eval("table.ledger tbody tr", (trs) => trs.map((tr) =>
    [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual(rows.map((r) => [r[2], r[5], r[6]]),
    [["+500", "survey", "survey-2"], ["+40", "shopvideo", "sv-1"], ["+300", "offerwall", "ow-1"]]);
  await shot(page, "ledger");
  await page.select("select[name=source]", "offerwall");
  await Promise.all([page.waitForNavigation(), page.click("form.search button")]);
  const filtered = await page.$$eval("table.ledger tbody tr td:nth-child(6)", (cells) => cells.map((c) => c.textContent));
  assert.deepEqual(filtered, ["offerwall"]);
  await page.browserContext().close();
});

test("an operator's credit shows its reason, as text, and counts as proven", async () => {
  const player = await makePlayer("operator-credited", []);
  execFileSync(backendExe, ["grant", player, "75", "--reason", "goodwill <b>bold</b>", "--data-dir",
    path.join(work, "data"), "--title", path.join(work, "title.json")]);
  const page = await newPage();
  await logIn(page);
  await page.goto(`${consoleUrl}/player?id=${player}`);
  const rows = await page.$$eval("table.ledger tbody tr", (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual(rows.map((r) => [r[2], r[4], r[5], r[7]]),
    [["+75", "OperatorGrant", "operator (goodwill <b>bold</b>)", "operator"]]);
  assert.equal(await page.$$eval("table.ledger b", (bold) => bold.length), 0);
  await page.browserContext().close();
});

test("a change without its CSRF token, or posted from another site, is refused and changes nothing", async () => {
  const page = await newPage();
  await logIn(page);
  const before = await titleData();
  await page.goto(`${consoleUrl}/settings`);
  const answers = await page.evaluate(async () => {
    const send = async (body) => (await fetch("/settings", { method: "POST", body: new URLSearchParams(body) })).status;
    return [await send({ key: "AppForceUpdate", value: "true", action: "set" }),
      await send({ key: "AppForceUpdate", value: "true", action: "set", csrf: "0".repeat(32) })];
  });
  assert.deepEqual(answers, [403, 403]);

  await page.goto(attackerUrl);
  await page.waitForFunction(() => location.pathname === "/settings");
  assert.match(await page.$eval("main", (e) => e.textContent), /another site/);
  assert.deepEqual(await titleData(), before);
  await page.browserContext().close();
});

test("a remote setting is checked, saved to the title data and logged with the session", async () => {
  const page = await newPage();
  await logIn(page);
  await page.goto(`${consoleUrl}/settings`);
  const addForm = "#add-setting";
  await page.type(`${addForm} input[name=key]`, "InterstitialGapSeconds");
  await page.type(`${addForm} input[name=value]`, "5");
  await Promise.all([page.waitForNavigation(), page.click(`${addForm} button`)]);
  assert.match(await page.$eval("p.error", (e) => e.textContent), /30 to 900/);
  await page.type(`${addForm} input[name=key]`, "InterstitialGapSeconds");
  await page.type(`${addForm} input[name=value]`, "120");
  await Promise.all([page.waitForNavigation(), page.click(`${addForm} button`)]);
  assert.match(await page.$eval("p.done", (e) => e.textContent), /Saved InterstitialGapSeconds/);
  await shot(page, "settings");
  assert.equal((await titleData()).InterstitialGapSeconds, "120");

  await page.goto(`${consoleUrl}/audit`);
  const mine = await page.$eval("main p code", (e) => e.textContent);
  const first = await page.$$eval("tbody tr:first-child td", (cells) => cells.map((c) => c.textContent));
  assert.deepEqual(first.slice(2), [mine, "setting saved", "InterstitialGapSeconds = 120"]);
  await shot(page, "audit");
  await page.browserContext().close();
});

test("the economy page plots the coins per source and offers them as CSV", async () => {
  const page = await newPage();
  await logIn(page);
  await page.goto(`${consoleUrl}/economy`);
  await page.waitForSelector("figure.plot svg rect");
  const legend = await page.$$eval("figure[data-table=table-grants] .legend span", (s) => s.map((e) => e.textContent));
  assert.deepEqual(legend, ["offerwall", "shopvideo", "survey"]);
  await shot(page, "economy");
  const csv = await page.evaluate(async () => (await fetch("/economy.csv?data=grants")).text());
  const lines = csv.trim().split("\n");
  assert.equal(lines[0], "day,source,coins,grants");
  assert.deepEqual(lines.slice(1).map((l) => l.split(",").slice(1).join(",")),
    ['"offerwall",300,1', '"shopvideo",40,1', '"survey",1120,3']);
  await page.browserContext().close();
});

test("one payout approved, another rejected with a reason: its coins come back once", async () => {
  const page = await newPage();
  await logIn(page);
  await page.goto(`${consoleUrl}/payouts`);
  const waiting = await page.$$eval("table.payouts tbody tr", (trs) => trs.map((tr) => tr.id));
  assert.deepEqual(waiting, ["payout-2", "payout-1"]);
  assert.match(await page.$eval("#payout-2", (e) => e.textContent), /Rita <b>Rejected<\/b>/);
  assert.match(await page.$eval("#payout-2", (e) => e.textContent), /0of 500 granted/);
  await shot(page, "payouts");

  await Promise.all([page.waitForNavigation(), page.click("#payout-1 button[value=approve]")]);
  assert.match(await page.$eval("p.done", (e) => e.textContent), /payout 1 approved/);
  await page.type("#payout-2 input[name=reason]", "the name does not match the account");
  await Promise.all([page.waitForNavigation(), page.click("#payout-2 button[value=reject]")]);
  assert.match(await page.$eval("p.done", (e) => e.textContent), /payout 2 rejected: 100 CO returned/);

  // The same rejection sent again (a second click, another tab) returns nothing more.
  await page.goto(`${consoleUrl}/payouts?status=all`);
  const csrf = await page.$eval("form.logout input[name=csrf]", (e) => e.value);
  const again = await page.evaluate(async (csrf) => (await fetch("/payouts", { method: "POST",
    body: new URLSearchParams({ csrf, id: "2", decision: "reject", reason: "twice" }) })).status, csrf);
  assert.equal(again, 409);
  const statuses = await page.$$eval("table.payouts tbody tr", (trs) => trs.map((tr) => tr.cells[7].textContent));
  // Both were bought with survey coins no postback proved: held, and the approved one keeps why.
  assert.deepEqual(statuses, ["rejectedthe name does not match the account", "approved100 of its 100 coins are not proven"]);

  await page.goto(`${consoleUrl}/player?id=${payee}&source=payout`);
  const refunds = await page.$$eval("table.ledger tbody tr", (trs) => trs.map((tr) => [tr.cells[2].textContent,
    tr.cells[3].textContent, tr.cells[4].textContent]));
  assert.deepEqual(refunds, [["+100", "400", "PayoutRejected"]]);
  await page.goto(`${consoleUrl}/audit`);
  const log = await page.$$eval("tbody tr", (trs) => trs.slice(0, 2).map((tr) => [tr.cells[3].textContent,
    tr.cells[4].textContent]));
  assert.deepEqual(log, [["payout rejected", "payout 2: the name does not match the account"],
    ["payout approved", "payout 1"]]);
  await page.browserContext().close();
});
