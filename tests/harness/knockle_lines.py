"""knockle's answer lines as its tests expect them, and the lines after its Trying line."""
import re


def answer(host, seq, period, precise=False):
    """The exact answer line: padded host, id in 5 columns, rtt in 10 (whole milliseconds,
    or with three decimals when precise), period in 5."""
    rtt = r"[ \d]{5}\d\.\d{3}" if precise else r"[ \d]{9}\d"
    return (re.escape(host.ljust(15)) + "id=" + f"{seq:>5}" + " rtt = " + rtt +
            "ms period = " + f"{period:>5}")


def lines_after_trying(output):
    """The lines after the "Trying" line, as stream mode writes them."""
    lines = output.split("\n")
    for i, line in enumerate(lines):
        if line.startswith("Trying "):
            return lines[i + 1:]
    raise AssertionError(f"no Trying line in:\n{output}")
