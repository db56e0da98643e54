"""Build backend of `pip install .`: the module built by CMake, packed as a wheel.

Plain Python with no requirements (PEP 517 hooks only), so an isolated build downloads
nothing. It configures the checkout in a temporary folder for the interpreter running
pip, builds the target lumarel_python and packs the package folder it puts together,
build/python/lumarel/: the Python layer, its type stubs and the extension.
"""
import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def _version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(lumarel VERSION ([0-9.]+)", text).group(1)


def _metadata():
    return (f"Metadata-Version: 2.1\nName: lumarel\nVersion: {_version()}\n"
            "Summary: Light fields in the LIF format as NumPy arrays\n"
            "Requires-Python: >=3.9\nRequires-Dist: numpy\n")


def _tag():
    impl = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{impl}-{impl}-{platform}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = Path(metadata_directory) / f"lumarel-{_version()}.dist-info"
    info.mkdir(parents=True, exist_ok=True)
    (info / "METADATA").write_text(_metadata())
    return info.name


def package_files(folder):
    """The wheel's files of the package folder: {"lumarel/NAME": bytes}. Raises when the
    extension or the stubs are missing."""
    files = {f"lumarel/{p.name}": p.read_bytes() for p in sorted(Path(folder).iterdir())
             if p.is_file() and (p.suffix in (".py", ".pyi", ".so") or p.name == "py.typed")}
    if not any(name.endswith(".so") for name in files) or "lumarel/__init__.pyi" not in files:
        raise RuntimeError(f"{folder}: no extension or no type stubs to pack")
    return files


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    build = Path(tempfile.mkdtemp(prefix="lumarel-wheel-"))
    jobs = os.environ.get("JOBS", str(os.cpu_count() or 1))
    subprocess.check_call(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
                           "-DCMAKE_BUILD_TYPE=Release", f"-DLUMAREL_PYTHON={sys.executable}"])
    subprocess.check_call(["cmake", "--build", str(build), "--target", "lumarel_python",
                           "-j", jobs])
    files = package_files(build / "python" / "lumarel")
    shutil.rmtree(build, ignore_errors=True)
    info = f"lumarel-{_version()}.dist-info"
    files.update({
        f"{info}/METADATA": _metadata().encode(),
        f"{info}/WHEEL": (f"Wheel-Version: 1.0\nGenerator: lumarel_backend\n"
                          f"Root-Is-Purelib: false\nTag: {_tag()}\n").encode(),
    })
    record = []
    for name, data in files.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record.append(f"{name},sha256={digest},{len(data)}")
    record.append(f"{info}/RECORD,,")
    files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()
    wheel = f"lumarel-{_version()}-{_tag()}.whl"
    with zipfile.ZipFile(Path(wheel_directory) / wheel, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            z.writestr(name, data)
    return wheel


def build_sdist(sdist_directory, config_settings=None):
    """The checkout's tracked files as lumarel-VERSION.tar.gz."""
    listed = subprocess.run(["git", "ls-files"], cwd=ROOT, capture_output=True, text=True,
                            check=True).stdout.split()
    name = f"lumarel-{_version()}"
    with tarfile.open(Path(sdist_directory) / f"{name}.tar.gz", "w:gz") as tar:
        for path in listed:
            tar.add(ROOT / path, arcname=f"{name}/{path}")
        meta = Path(tempfile.mkdtemp()) / "PKG-INFO"
        meta.write_text(_metadata())
        tar.add(meta, arcname=f"{name}/PKG-INFO")
    return f"{name}.tar.gz"
