// Builds the one self-contained sign-in page: login.js and the Firebase SDK bundled by
// esbuild and inlined into login.html, with the game's Rubik font (latin and hebrew subsets)
// as data URLs. Usage: node build.mjs SOURCE_DIR NODE_MODULES FONT_DIR OUT
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [source, modules, fonts, out] = process.argv.slice(2).map((p) => path.resolve(p));
const esbuild = createRequire(path.join(modules, "x.js"))("esbuild");
const result = await esbuild.build({
  entryPoints: [path.join(source, "login.js")],
  bundle: true,
  minify: true,
  format: "iife",
  target: "es2020",
  write: false,
  legalComments: "none",
  nodePaths: [modules],
  logLevel: "warning",
});
let bundle = result.outputFiles[0].text;
// The bundle sits inside a script element: it must not close it, nor carry the page's
// placeholders, which the relay fills in.
bundle = bundle.replaceAll("</script", "<\\/script");
for (const p of ["__CONFIG__", "__HEBREW__", "/*BUNDLE*/"]) {
  if (bundle.includes(p)) throw new Error(`the bundle contains ${p}`);
}
// The subsets' ranges, as the font package declares them.
const SUBSETS = {
  latin: "U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD",
  hebrew: "U+0307-0308,U+0590-05FF,U+200C-2010,U+20AA,U+25CC,U+FB1D-FB4F",
};
const faces = Object.entries(SUBSETS)
  .map(([subset, range]) => {
    const file = readFileSync(path.join(fonts, `rubik-${subset}-wght-normal.woff2`)).toString("base64");
    return `@font-face{font-family:"Rubik";font-style:normal;font-weight:300 900;font-display:block;` +
      `src:url(data:font/woff2;base64,${file}) format("woff2");unicode-range:${range};}`;
  })
  .join("\n");
const page = readFileSync(path.join(source, "login.html"), "utf8")
  .replace("/*FONTS*/", () => faces)
  .replace("/*BUNDLE*/", () => bundle);
writeFileSync(out, page);
