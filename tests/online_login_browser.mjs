// Plays the player's browser for the end-to-end sign-in test, as the VANTREL_BROWSER command:
//   node online_login_browser.mjs MODE URL
// MODE: "google" signs in with a test Google identity and checks the page's outcome and its
// direction (VANTREL_E2E_HEBREW=1 for right to left); "refused" posts a token the server does
// not know; "silent" loads the page and leaves. Headless Chromium, driven by puppeteer-core,
// may resolve no host name but the loopback ones. Writes "ok" or the failure to
// VANTREL_E2E_DONE when it is finished.
import {renameSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

const [mode, url] = process.argv.slice(2);
const modules = process.env.VANTREL_WEB_MODULES;
const done = process.env.VANTREL_E2E_DONE;
const hebrew = process.env.VANTREL_E2E_HEBREW === '1';
const puppeteer = createRequire(path.join(modules, 'x.js'))('puppeteer-core');

let browser;
let outcome = 'ok';
try {
  browser = await puppeteer.launch({
    executablePath: process.env.VANTREL_CHROMIUM || '/usr/bin/chromium',
    timeout: 90000,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-dev-shm-usage',
      '--no-first-run',
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1',
    ],
  });
  const page = await browser.newPage();
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(url, {waitUntil: 'load', timeout: 60000});
  const dir = await page.evaluate(() => document.documentElement.dir);
  if (dir !== (hebrew ? 'rtl' : 'ltr')) throw new Error(`page direction ${dir}`);
  if (mode === 'google') {
    await page.waitForSelector('#identity:not([hidden])', {timeout: 60000});
    await page.type('#name', 'Ann Example');
    await page.type('#email', 'ann@example.com');
    await page.click('#test-sign-in');
    await page.waitForFunction(() => document.body.dataset.outcome, {timeout: 60000});
    const result = await page.evaluate(
        () => [document.body.dataset.outcome, document.getElementById('status').textContent]);
    if (result[0] !== 'good') throw new Error(`page says ${result.join(': ')}`);
    const foreign = requests.filter(
        (u) => !/^http:\/\/(localhost|127\.0\.0\.1):\d+\//.test(u) && !u.startsWith('data:'));
    if (foreign.length) throw new Error(`requests elsewhere: ${foreign.join(' ')}`);
  } else if (mode === 'refused') {
    const answer = await page.evaluate(async () => {
      const r = await fetch(location.pathname, {
        method: 'POST',
        headers: {'content-type': 'application/json'},
        body: JSON.stringify({refresh: 'not-a-token-of-this-server-at-all'}),
      });
      return r.status + ' ' + (await r.text());
    });
    if (answer !== '200 OK') throw new Error(`relay answered ${answer}`);
  }
} catch (e) {
  outcome = String(e && e.message ? e.message : e);
} finally {
  if (browser) await browser.close();
  // Written whole under another name first: the test reads the file as soon as it exists.
  if (done) {
    writeFileSync(`${done}.part`, outcome);
    renameSync(`${done}.part`, done);
  }
}
