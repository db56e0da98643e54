# The leave-one-out evaluation of docs/python.md and README, run as it stands on a folder made
# here.
import re
import subprocess
import sys

from conftest import BUILD, ROOT


def leave_one_out_block(page):
    text = (ROOT / page).read_text()
    return re.search(r"<!-- leave-one-out[^>]*-->\n```python\n(.*?)```", text, re.S).group(1)


def test_readme_shows_the_same_lines():
    assert leave_one_out_block("README.md") == leave_one_out_block("docs/python.md")


def test_the_leave_one_out_lines_run(grid9, tmp_path):
    block = leave_one_out_block("docs/python.md")
    assert len(block.strip().splitlines()) <= 10
    script = block.replace('"scene/"', repr(str(grid9)))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env={"PYTHONPATH": str(BUILD / "python")}, timeout=240)
    assert done.returncode == 0, done.stderr
    plain = re.search(r"\{\} ([0-9.]+) dB mean, ([0-9.]+) dB worst", done.stdout)
    assert plain and float(plain.group(2)) >= 39, done.stdout
    assert "'depth_correct': True" in done.stdout
