// The sign-in page: signs the player in with Google through Firebase Authentication and posts
// the refresh token back to the game's loopback relay, which served this page. Against the
// local stand-in server the Auth emulator protocol is used, with a test Google identity typed
// in here. Nothing is kept in the browser profile.
import { initializeApp } from "firebase/app";
import {
  GoogleAuthProvider,
  browserPopupRedirectResolver,
  connectAuthEmulator,
  inMemoryPersistence,
  initializeAuth,
  signInWithCredential,
  signInWithPopup,
} from "firebase/auth";

const { config, hebrew } = window.VANTREL;
const PRODUCTION = "https://identitytoolkit.googleapis.com/";

const TEXT = {
  lead: ["Sign in to play ranked games with friends.", "היכנסו כדי לשחק עם חברים בדירוג."],
  google: ["Sign in with Google", "כניסה עם Google"],
  testLead: [
    "Local server: sign in with a test Google identity.",
    "שרת מקומי: היכנסו עם זהות Google לבדיקה.",
  ],
  name: ["Name", "שם"],
  email: ["E-mail", "דואר אלקטרוני"],
  signIn: ["Sign in", "כניסה"],
  working: ["Signing in…", "מתחבר…"],
  done: ["You're signed in. Return to Vantrel.", "נכנסתם לחשבון. חזרו ל-Vantrel."],
  failed: ["Sign-in failed. Try again.", "הכניסה נכשלה. נסו שוב."],
  refused: ["Return to Vantrel to restart sign-in.", "חזרו ל-Vantrel כדי להתחיל את הכניסה מחדש."],
};
const t = (key) => TEXT[key][hebrew ? 1 : 0];
const $ = (id) => document.getElementById(id);

document.documentElement.lang = hebrew ? "he" : "en";
document.documentElement.dir = hebrew ? "rtl" : "ltr";

function status(text, kind) {
  const s = $("status");
  s.textContent = text;
  s.className = kind || "";
  document.body.dataset.outcome = kind || "";
}

// Hands the refresh token to the relay: one POST to the address this page came from.
async function deliver(user) {
  try {
    const answer = await fetch(location.pathname, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ refresh: user.refreshToken }),
    });
    const body = await answer.text();
    if (answer.ok && body === "OK") status(t("done"), "good");
    else status(t("refused"), "bad");
  } catch {
    status(t("refused"), "bad");
  }
}

// A stable test identity: the same e-mail always gives the same Google subject.
async function testSubject(email) {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(email));
  const digits = Array.from(new Uint8Array(digest).slice(0, 8), (b) => String(b % 10)).join("");
  return "2" + digits.padEnd(20, "0");
}

async function run(signIn) {
  for (const b of document.querySelectorAll("button")) b.disabled = true;
  status(t("working"));
  try {
    const credential = await signIn();
    await deliver(credential.user);
  } catch {
    status(t("failed"), "bad");
    for (const b of document.querySelectorAll("button")) b.disabled = false;
  }
}

const app = initializeApp({
  apiKey: config.apiKey,
  projectId: config.projectId,
  authDomain: config.authDomain || `${config.projectId}.firebaseapp.com`,
});
const emulated = config.identityToolkitUrl && config.identityToolkitUrl !== PRODUCTION;
// The popup helper is only needed, and only loaded, for Google's own sign-in.
const auth = initializeAuth(
  app,
  emulated
    ? { persistence: inMemoryPersistence }
    : { persistence: inMemoryPersistence, popupRedirectResolver: browserPopupRedirectResolver },
);
if (emulated) {
  connectAuthEmulator(auth, new URL(config.identityToolkitUrl).origin, { disableWarnings: true });
  $("lead").textContent = t("testLead");
  $("name-label").textContent = t("name");
  $("email-label").textContent = t("email");
  $("test-sign-in").textContent = t("signIn");
  $("identity").hidden = false;
  $("identity").addEventListener("submit", (event) => {
    event.preventDefault();
    const name = $("name").value.trim();
    const email = $("email").value.trim().toLowerCase();
    run(async () => {
      const identity = { sub: await testSubject(email), email, email_verified: true, name };
      return signInWithCredential(auth, GoogleAuthProvider.credential(JSON.stringify(identity)));
    });
  });
} else {
  $("lead").textContent = t("lead");
  $("google").textContent = t("google");
  $("google").hidden = false;
  $("google").addEventListener("click", () =>
    run(() => signInWithPopup(auth, new GoogleAuthProvider())),
  );
}
