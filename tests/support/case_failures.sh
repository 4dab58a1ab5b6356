# Sourced by shell-driven tests of several cases: fail REASON says that a
# case failed and counts it, so that the cases after it still run; the test
# ends with ((failures == 0)) || exit 1.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
