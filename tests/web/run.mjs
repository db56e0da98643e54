// CTest's entry to the browser tests: runs every *.test.mjs with node's test runner, or
// exits 77 (CTest's skip) with the reason when the web build or the browser is missing.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

if (!fs.existsSync(path.join(here, 'node_modules', 'puppeteer-core'))) {
  console.log('SKIPPED: puppeteer-core is not installed in tests/web (scripts/install-deps.sh web installs it)');
  process.exit(77);
}
const { missingPrerequisite } = await import('./support.mjs');
const missing = missingPrerequisite();
if (missing) {
  console.log(`SKIPPED: ${missing}`);
  process.exit(77);
}
// Each file in its own process with its own browser, the files side by side. The server's
// own test needs no browser and runs as a test of its own (CMakeLists.txt).
const files = fs.readdirSync(here)
  .filter((name) => name.endsWith('.test.mjs') && name !== 'server.test.mjs').sort()
  .map((name) => path.join(here, name));
const result = spawnSync(process.execPath, ['--test', '--test-reporter=tap', ...files], { stdio: 'inherit' });
process.exit(result.status ?? 1);
