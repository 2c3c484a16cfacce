"""How the package finds libatlo.so.1, and what it says when it cannot."""

from __future__ import annotations

import ctypes.util
import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Dict

import pytest

import atlo
from conftest import CHECKOUT, program_bmp

# Debian's own Python, whose pip builds wheels offline with its setuptools.
SYSTEM_PYTHON = "/usr/bin/python3"
PACKAGE_PATH = str(Path(atlo.__file__).resolve().parents[1])
UNDER_TEST = os.environ.get("ATLO_LIBRARY")


def run(library: str) -> subprocess.CompletedProcess:  # type: ignore[type-arg]
    """`import atlo` and a load in a new interpreter with ATLO_LIBRARY set."""
    env: Dict[str, str] = dict(os.environ, PYTHONPATH=PACKAGE_PATH, ATLO_LIBRARY=library)
    script = "import atlo\ntry:\n    atlo.load(b'')\nexcept atlo.LibraryError as e:\n    print('LibraryError:', e)\n"
    script += "except atlo.LoadError:\n    print('loaded', atlo.library_version())\n"
    return subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)


def library_under_test() -> Path:
    """The file of the library under test, which ATLO_LIBRARY names (the
    file or its folder)."""
    if not UNDER_TEST:
        pytest.skip("ATLO_LIBRARY does not name the library under test (the build's)")
    named = Path(UNDER_TEST).resolve()
    path = named / "libatlo.so.1" if named.is_dir() else named
    if not path.is_file():
        pytest.skip(f"no library under test at {path} (the build is absent)")
    return path


def test_atlo_library_names_the_file_or_its_folder() -> None:
    library = library_under_test()
    for named in (str(library), str(library.parent), os.path.relpath(library.parent)):
        assert run(named).stdout == f"loaded {atlo.library_version()}\n", named


# The wheel's library, or the checkout's build, is found with nothing set.
FOUND = (
    "import atlo, atlo._library as l, sys\n"
    "atlo.load(sys.argv[1]).save_bmp(sys.argv[2])\n"
    "print(l.library()._name)\n"
)


@pytest.mark.parametrize("kind", ["wheel carrying the library", "install from a checkout"])
def test_a_wheel_installs_into_a_bare_virtual_environment_and_finds_its_library(
    kind: str, program: Path, tmp_path: Path
) -> None:
    library = library_under_test()
    # A copy of python/ (the build writes into the tree it builds), inside
    # a stand-in checkout whose release build is the library under test.
    checkout = tmp_path / "checkout"
    shutil.copytree(CHECKOUT / "python", checkout / "python",
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info", ".*"))
    (checkout / "include" / "atloconv").mkdir(parents=True)
    (checkout / "include" / "atloconv" / "atloconv.h").touch()
    (checkout / "build" / "release").mkdir(parents=True)
    (checkout / "build" / "release" / "libatlo.so.1").symlink_to(library)
    env = {key: value for key, value in os.environ.items()
           if key not in ("ATLO_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH", "ATLO_BUNDLE_LIBRARY")}
    env["PIP_NO_CACHE_DIR"] = "1"
    if kind.startswith("wheel"):
        env["ATLO_BUNDLE_LIBRARY"] = str(library)
    quiet = {"check": True, "capture_output": True, "text": True}
    subprocess.run([SYSTEM_PYTHON, "-m", "pip", "wheel", "--quiet", "--no-build-isolation", "--no-deps",
                    "--no-index", "-w", str(tmp_path / "wheels"), str(checkout / "python")], env=env, **quiet)
    wheel, = (tmp_path / "wheels").glob("atlo-*.whl")
    # Without the system's site-packages: no python3-atlo, no numpy.
    subprocess.run([SYSTEM_PYTHON, "-m", "venv", str(tmp_path / "venv")], env=env, **quiet)
    python = str(tmp_path / "venv" / "bin" / "python")
    env.pop("ATLO_BUNDLE_LIBRARY", None)
    subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-index", str(wheel)], env=env, **quiet)
    example = CHECKOUT / "examples" / "sunset.at"
    out = tmp_path / "out.bmp"
    done = subprocess.run([python, "-c", FOUND, str(example), str(out)], env=env, cwd=tmp_path, **quiet)
    loaded = done.stdout.strip()
    if kind.startswith("wheel"):
        assert loaded.startswith(str(tmp_path / "venv")), loaded
    else:
        assert loaded == str(checkout / "build" / "release" / "libatlo.so.1")
    assert out.read_bytes() == program_bmp(program, example, tmp_path)


def test_a_wrong_atlo_library_is_reported_not_passed_over(tmp_path: Path) -> None:
    missing = tmp_path / "libatlo.so.1"
    other = ctypes.util.find_library("z") or "libz.so.1"
    for named, reason in ((str(missing), "No such file"), (other, "not the Atlo library")):
        out = run(named).stdout
        assert out.startswith("LibraryError: no Atlo library 1.1 or later was found"), out
        assert named in out and reason in out and "ATLO_LIBRARY" in out


@pytest.mark.skipif("ATLO_PROJECT_VERSION" not in os.environ, reason="CTest names the project's version")
def test_the_package_has_the_projects_version() -> None:
    assert atlo.__version__ == os.environ["ATLO_PROJECT_VERSION"]
