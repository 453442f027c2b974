#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes CMakePresets.json from targets.tsv: the presets of the build machine's own builds, and for each
cross target a configure, build and test preset and a test-TARGET workflow, with TARGET-kernel and
test-TARGET-kernel where the target has a kernel to run in. What every preset of a kind shares is written
once, here.

  gen_presets.py [TABLE PRESETS]   (default: the source tree's targets.tsv and CMakePresets.json)

It refuses a table it cannot read and one whose kernel filter does not fit its models, saying why.
The presets check of checks/ judges the committed presets by what this writes.
"""
import json
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# The test filter of a kernel preset: the unit tests run inside the kernel, so their qemu-user runs (the
# discovered GoogleTest names, which hold a dot) are left out, and so are the qemu-user runs on the models
# that the kernel runs too (a prefix of each). The models that only qemu-user offers still run there.
KERNEL_FILTER = "\\.|_run_on_(cortex|max|rv64|power|MIPS64R2)"


def read_table(path):
    """The rows of the table at `path`, each a dict by the header row's names, "-" read as ""."""
    lines = [line for line in Path(path).read_text(encoding="utf-8").splitlines() if line and not line.startswith("#")]
    header = lines[0].split("\t")
    rows = []
    for line in lines[1:]:
        fields = line.split("\t")
        if len(fields) != len(header):
            raise ValueError(f"{path}: {len(fields)} fields, not the header row's {len(header)}: {line}")
        rows.append({name: "" if field == "-" else field for name, field in zip(header, fields)})
    return rows


def models(field):
    """The models of a cpu_models or kernel_models field: (MODEL, KERNEL or "")."""
    return [tuple(entry.rsplit("=", 1)) if re.search(r"=[a-z0-9]+$", entry) else (entry, "") for entry in field.split()]


# What check_kernel_filter finds, by kind: str.format texts of target, model and test name.
FILTER_FAILURES = {
    "filter_keeps_a_kernel_model": "{target}'s model {model} runs in its kernel too, but the kernel filter keeps {name}",
    "filter_leaves_out_a_model": "{target}'s model {model} runs under qemu-user alone, but the kernel filter leaves out {name}",
}


def check_kernel_filter(rows):
    """The kernel filter must leave out each qemu-user model run that the target's kernel runs as well, and
    keep the others: a model added to the table is then either covered by the filter or seen not to be.
    Returns the failures, (FILTER_FAILURES key, its fields) each."""
    failures = []
    for row in rows:
        if not row["kernel_models"]:
            continue
        in_kernel = {model for model, _ in models(row["kernel_models"])}
        target = row["target"]
        for model, _ in models(row["cpu_models"]):
            name = "newline_kernels_and_the_tool_run_on_" + re.sub(r"[^A-Za-z0-9]+", "_", model)  # as tests/CMakeLists.txt names it
            left_out = re.search(KERNEL_FILTER, name) is not None
            found = {"target": target, "model": model, "name": name}
            if model in in_kernel and not left_out:
                failures.append(("filter_keeps_a_kernel_model", found))
            elif left_out and model not in in_kernel:
                failures.append(("filter_leaves_out_a_model", found))
    return failures


def workflow(name, configure, test=None):
    steps = [{"type": "configure", "name": configure}, {"type": "build", "name": configure}]
    if test:
        steps.append({"type": "test", "name": test})
    return {"name": name, "steps": steps}


def presets(rows):
    """The presets, as CMakePresets.json holds them."""
    release_libc = {"NUBRIX_LIBC": "musl", "NUBRIX_STATIC": "ON", "NUBRIX_FETCH_MUSL": "ON"}
    both = ["tests", "release"]
    configure = [
        # No generator: CMake's default (Unix Makefiles) or the one CMAKE_GENERATOR names, Ninja say.
        {"name": "base", "hidden": True, "binaryDir": "${sourceDir}/build/${presetName}",
         "cacheVariables": {"NUBRIX_WERROR": "$env{CI}"}},
        {"name": "tests", "hidden": True, "cacheVariables": {"NUBRIX_TESTS": "ON", "NUBRIX_NETWORK_TESTS": "ON"}},
        {"name": "release", "displayName": "Release build of the tool alone (needs no GoogleTest)", "inherits": "base",
         "cacheVariables": {"CMAKE_BUILD_TYPE": "Release", "NUBRIX_TESTS": "OFF", **release_libc}},
        {"name": "test", "displayName": "Release build of the tool and its tests", "inherits": both},
        {"name": "debug", "displayName": "Debug build", "inherits": "base",
         "cacheVariables": {"CMAKE_BUILD_TYPE": "Debug", **release_libc}},
        {"name": "clang", "displayName": "Release build with Clang", "inherits": both,
         "cacheVariables": {"CMAKE_C_COMPILER": "clang", "CMAKE_CXX_COMPILER": "clang++", "NUBRIX_LIBC": "glibc"}},
        {"name": "dynamic", "displayName": "Release build linked as a conventional dynamic executable, and its tests but "
         "the unit tests (the test preset's)", "inherits": both,
         "cacheVariables": {"NUBRIX_STATIC": "OFF", "NUBRIX_UNIT_TESTS": "OFF", "NUBRIX_LIBC": "system"}},
        {"name": "glibc", "displayName": "Release build of the tool and its tests but the unit tests (the test preset's), "
         "the tool linked with glibc as a static PIE", "inherits": both,
         "cacheVariables": {"NUBRIX_LIBC": "glibc", "NUBRIX_UNIT_TESTS": "OFF"}},
    ]
    test = [
        {"name": "test", "configurePreset": "test", "execution": {"noTestsAction": "error"}},
        {"name": "clang", "configurePreset": "clang"},
        {"name": "dynamic", "configurePreset": "dynamic"},
        {"name": "glibc", "configurePreset": "glibc"},
    ]
    workflows = [workflow("release", "release"), workflow("test", "test", "test")]
    workflows += [workflow(f"test-{name}", name, name) for name in ("clang", "dynamic", "glibc")]
    benches = [{"name": "bench", "displayName": "Release build with the benchmarks", "inherits": "release",
                "cacheVariables": {"NUBRIX_BENCHMARKS": "ON", "NUBRIX_TESTS": "OFF"}}]

    for row in rows:
        if row["runs"] == "host":
            continue
        target, toolchain = row["target"], "${sourceDir}/cmake/toolchains/" + row["triplet"] + ".cmake"
        where = "natively on an x86-64 kernel" if row["runs"] == "native" else "under qemu-user"
        libc = ", linked against Debian's musl" if row["libc"] == "musl" else ""
        preset = {"name": target, "displayName": f"Release build for {target} with Debian's cross compiler{libc}; tests run {where}",
                  "inherits": both, "toolchainFile": toolchain}
        if row["libc"] != "musl":
            preset["cacheVariables"] = {"NUBRIX_LIBC": row["libc"]}
        configure.append(preset)
        shared = {"configurePreset": target, "execution": {"jobs": 8}}
        if row["runs"] == "qemu-user":
            shared["environment"] = {"QEMU_LD_PREFIX": "/usr/" + row["triplet"]}
        if row["kernel_models"]:
            test.append({"name": target, **shared, "filter": {"exclude": {"label": "kernel"}}})
            test.append({"name": f"{target}-kernel", **shared, "filter": {"exclude": {"name": KERNEL_FILTER}}})
            workflows += [workflow(f"test-{target}", target, target), workflow(f"test-{target}-kernel", target, f"{target}-kernel")]
        else:
            test.append({"name": target, **shared})
            workflows.append(workflow(f"test-{target}", target, target))
        if row["runs"] == "native":
            benches.append({"name": f"bench-{target}", "displayName": f"Release build for {target} with the benchmarks "
                            "that need no Google Benchmark; they run natively", "inherits": "bench", "toolchainFile": toolchain})

    configure += benches + [
        {"name": "asan", "displayName": "AddressSanitizer and UndefinedBehaviorSanitizer build of the tool and its tests",
         "inherits": ["tests", "base"], "cacheVariables": {"CMAKE_BUILD_TYPE": "RelWithDebInfo", "NUBRIX_SANITIZE": "ON"}},
        {"name": "coverage", "displayName": "gcov-instrumented debug build of the tool and its tests; the tests print the "
         "coverage of src/", "inherits": ["tests", "base"],
         "cacheVariables": {"CMAKE_BUILD_TYPE": "Debug", "NUBRIX_COVERAGE": "ON", "NUBRIX_LIBC": "glibc", "NUBRIX_STATIC": "OFF"}},
        {"name": "fuzz", "displayName": "libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer", "inherits": "base",
         "cacheVariables": {"CMAKE_BUILD_TYPE": "RelWithDebInfo", "CMAKE_C_COMPILER": "clang", "CMAKE_CXX_COMPILER": "clang++",
                            "NUBRIX_SANITIZE": "ON", "NUBRIX_FUZZ": "ON", "NUBRIX_TESTS": "OFF"}},
        {"name": "package", "displayName": "Every release artefact: a .deb per Debian architecture, RPMs, static tarballs, "
         "the source tarball and source RPM, SHA256SUMS", "inherits": "release", "cacheVariables": {"NUBRIX_RELEASE_ARTEFACTS": "ON"}},
    ]
    test += [
        {"name": "asan", "configurePreset": "asan"},
        {"name": "coverage", "configurePreset": "coverage"},
        {"name": "package", "configurePreset": "package", "execution": {"noTestsAction": "error", "jobs": 6}},
    ]
    workflows += [workflow("test-asan", "asan", "asan"), workflow("coverage", "coverage", "coverage"),
                  workflow("package", "package", "package")]

    # Every test preset prints a failing test's output; every build preset runs four compilers at once.
    for preset in test:
        preset_items = list(preset.items())
        preset.clear()
        preset.update(preset_items[:2] + [("output", {"outputOnFailure": True})] + preset_items[2:])
    build = [{"name": p["name"], "configurePreset": p["name"], "jobs": 4} for p in configure if not p.get("hidden")]
    return {"version": 6, "cmakeMinimumRequired": {"major": 3, "minor": 25, "patch": 0}, "configurePresets": configure,
            "buildPresets": build, "testPresets": test, "workflowPresets": workflows}


def generated(rows):
    """The text of CMakePresets.json that the table's rows make."""
    return json.dumps(presets(rows), indent=2) + "\n"


def main(argv):
    args = argv[1:]
    if len(args) not in (0, 2):
        raise SystemExit(__doc__)
    table, output = (args if args else [ROOT / "targets.tsv", ROOT / "CMakePresets.json"])
    try:
        rows = read_table(table)
    except ValueError as error:
        print(f"FAIL: {error}")
        return 1
    failures = check_kernel_filter(rows)
    for key, found in failures:
        print("FAIL: " + FILTER_FAILURES[key].format(**found))
    if failures:
        return 1
    Path(output).write_text(generated(rows), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
