"""Progress reports, cancelling a load or save, and conversions running
without the GIL."""

from __future__ import annotations

import os
import subprocess
import sys
import threading
import time
from pathlib import Path
from typing import List

import pytest

import atlo
from conftest import EXAMPLES, atlo_file

# Large enough for a save to report many times.
BIG = atlo_file(400, 400)
# The package under test, for a new interpreter.
PACKAGE_PATH = str(Path(atlo.__file__).resolve().parents[1])


def test_every_call_reports_and_ends_with_done(tmp_path: Path) -> None:
    for call in (
        lambda progress: atlo.load(EXAMPLES[0], progress=progress),
        lambda progress: atlo.load(BIG).bmp(progress=progress),
        lambda progress: atlo.load(BIG).save_bmp(tmp_path / "big.bmp", progress=progress),
    ):
        reports: List[atlo.Progress] = []
        call(reports.append)
        assert reports and reports[-1].done and not any(r.done for r in reports[:-1])
        assert any(r.stage for r in reports)
        percents = [r.percent for r in reports if r.percent is not None]
        assert percents == sorted(percents) and all(0 <= p <= 100 for p in percents)
        assert all(r.current is None or 0 <= r.current <= r.total for r in reports)  # type: ignore[operator]


def test_returning_true_cancels(tmp_path: Path) -> None:
    def stop_at_half(report: atlo.Progress) -> bool:
        return report.percent is not None and report.percent >= 50

    with pytest.raises(atlo.LoadError) as caught:
        atlo.load(BIG, progress=stop_at_half)
    assert caught.value.id == atlo.Status.ERR_CANCELLED
    image = atlo.load(BIG)
    with pytest.raises(atlo.SaveError) as caught:
        image.bmp(progress=stop_at_half)
    assert caught.value.id == atlo.Status.ERR_CANCELLED
    earlier = tmp_path / "earlier.bmp"
    earlier.write_bytes(b"kept")
    with pytest.raises(atlo.SaveError) as caught:
        atlo.load(BIG).save_bmp(earlier, progress=stop_at_half)
    assert caught.value.id == atlo.Status.ERR_CANCELLED
    assert earlier.read_bytes() == b"kept" and [p.name for p in tmp_path.iterdir()] == ["earlier.bmp"]


def test_an_exception_in_the_callback_cancels_and_is_raised_as_it_was() -> None:
    class Stop(Exception):
        pass

    calls = []

    def fail(report: atlo.Progress) -> None:
        calls.append(report)
        raise Stop("from the callback")

    with pytest.raises(Stop, match="from the callback"):
        atlo.load(BIG, progress=fail)
    assert len(calls) == 1
    image = atlo.load(BIG)
    with pytest.raises(Stop):
        image.bmp(progress=fail)
    # The next call on a new image reports as usual.
    assert atlo.load(BIG, progress=calls.append).width == 400


def test_other_threads_run_while_a_picture_converts() -> None:
    """With the GIL handed over only when a thread lets it go, the main
    thread gets to count between two reports of one save only if the save
    let the GIL go while it rendered."""
    image = atlo.load(atlo_file(600, 600))
    counter = [0]
    seen: List[int] = []
    done = threading.Event()

    def convert() -> None:
        try:
            image.bmp(progress=lambda report: seen.append(counter[0]))
        finally:
            done.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        worker = threading.Thread(target=convert)
        worker.start()
        while not done.is_set():
            counter[0] += 1
            time.sleep(0)  # lets the worker's reports have the GIL
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert len(seen) > 2 and seen[-1] > seen[0]


def test_images_convert_on_many_threads_at_once() -> None:
    expected = {example: atlo.load(example).bmp() for example in EXAMPLES}
    failures: List[str] = []

    def convert(example: Path) -> None:
        for _ in range(20):
            if atlo.load(example.read_bytes()).bmp() != expected[example]:
                failures.append(example.stem)

    threads = [threading.Thread(target=convert, args=(e,)) for e in EXAMPLES * 3]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


# A callback that uses the image it reports on, run in an interpreter of its
# own so that a hang fails the test instead of stopping the run.
REENTRY = """
import atlo
from conftest import atlo_file
image = atlo.load(atlo_file(64, 64))
try:
    image.bmp(progress=lambda report: image.width)
except RuntimeError as error:
    print("RuntimeError", error)
atlo.load(atlo_file(64, 64), progress=lambda report: image.width)
print("after", image.width)
"""


def test_a_callback_that_uses_its_own_image_gets_a_runtime_error() -> None:
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([PACKAGE_PATH, str(Path(__file__).parent)]))
    done = subprocess.run([sys.executable, "-c", REENTRY], env=env, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("RuntimeError") and "inside a call on it" in lines[0]
    # Another image's callback may use it, and so may anyone once the call
    # is over (the cancelled save has emptied it, as cancelling a save does).
    assert lines[1:] == ["after 0"]


def test_reports_come_only_when_they_say_something_new() -> None:
    reports: List[atlo.Progress] = []
    image = atlo.load(BIG, progress=reports.append)
    image.bmp(progress=reports.append)
    assert len(reports) < 500  # a save of BIG's 6,400 scan lines made two reports each
    percents = [r.percent for r in reports if r.percent is not None and r.stage is None]
    assert all(a != b for a, b in zip(percents, percents[1:]))


def test_a_stream_can_be_cancelled_half_way() -> None:
    import io

    data = io.BytesIO(BIG)

    def stop_at_half(report: atlo.Progress) -> bool:
        return report.percent is not None and report.percent >= 50

    with pytest.raises(atlo.LoadError) as caught:
        atlo.load(data, progress=stop_at_half)
    assert caught.value.id == atlo.Status.ERR_CANCELLED
    assert len(BIG) * 0.4 < data.tell() < len(BIG) * 0.7
