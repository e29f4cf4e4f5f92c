#!/usr/bin/env python3
"""Every test of the build runs with the tests' environment (cmake's
TVL_TEST_ENVIRONMENT, the printer search's loopback guard among it): a test
added without it could search a real network unnoticed.
    test_environment_test.py CTEST BUILD_DIR 'NAME=VALUE;...'"""
import json
import subprocess
import sys

ctest, build, wanted = sys.argv[1], sys.argv[2], [e for e in sys.argv[3].split(";") if e]
listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], check=True, capture_output=True,
                         text=True).stdout
tests = json.loads(listing)["tests"]
missing = []
for test in tests:
    environment = []
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            environment = prop["value"]
    lacking = [entry for entry in wanted if entry not in environment]
    if lacking:
        missing.append(f"{test['name']}: lacks {', '.join(lacking)}")
if not tests:
    sys.exit("no tests listed")
if missing:
    print(f"{len(missing)} of {len(tests)} tests run without the tests' environment:")
    print("\n".join(missing[:50]))
    sys.exit(1)
print(f"all {len(tests)} tests run with {'; '.join(wanted)}")
