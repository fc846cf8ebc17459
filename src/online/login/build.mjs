// Builds the one self-contained sign-in page: login.js and the Firebase SDK bundled by
// esbuild and inlined into login.html. Usage: node build.mjs SOURCE_DIR NODE_MODULES OUT
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [source, modules, out] = process.argv.slice(2).map((p) => path.resolve(p));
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
const page = readFileSync(path.join(source, "login.html"), "utf8").replace("/*BUNDLE*/", () => bundle);
writeFileSync(out, page);
