"""How the package finds libatlo.so.1, and what it says when it cannot."""

from __future__ import annotations

import ctypes.util
import os
import subprocess
import sys
from pathlib import Path
from typing import Dict

import pytest

import atlo

PACKAGE_PATH = str(Path(atlo.__file__).resolve().parents[1])
UNDER_TEST = os.environ.get("ATLO_LIBRARY")


def run(library: str) -> subprocess.CompletedProcess:  # type: ignore[type-arg]
    """`import atlo` and a load in a new interpreter with ATLO_LIBRARY set."""
    env: Dict[str, str] = dict(os.environ, PYTHONPATH=PACKAGE_PATH, ATLO_LIBRARY=library)
    script = "import atlo\ntry:\n    atlo.load(b'')\nexcept atlo.LibraryError as e:\n    print('LibraryError:', e)\n"
    script += "except atlo.LoadError:\n    print('loaded', atlo.library_version())\n"
    return subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)


@pytest.mark.skipif(not UNDER_TEST, reason="ATLO_LIBRARY does not name the library under test")
def test_atlo_library_names_the_file_or_its_folder() -> None:
    assert UNDER_TEST is not None
    for named in (UNDER_TEST, str(Path(UNDER_TEST).parent)):
        assert run(named).stdout == f"loaded {atlo.library_version()}\n"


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
