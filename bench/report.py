#!/usr/bin/env python3
# Prints the tables of docs/performance.md from a fraywick_bench JSON file
# (--benchmark_out=FILE --benchmark_out_format=json): medians when the run
# repeated each benchmark, else the single runs.
#
#   bench/report.py bench.json > tables.md
import json, sys
d = json.load(open(sys.argv[1]))
cores = d["context"]["num_cpus"]
med = {}
repeated = any(b.get("aggregate_name") == "median" for b in d["benchmarks"])
for b in d["benchmarks"]:
    if repeated and b.get("aggregate_name") != "median": continue
    if not repeated and b.get("run_type") != "iteration": continue
    name = b["run_name"].replace("/real_time", "")
    med[name] = b
def get(name, field="real_time"):
    b = med[name]
    v = b[field]
    if field == "real_time":
        unit = b["time_unit"]; v = v * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]
    return v
# The two frame sizes of the run (the smoke run shrinks them).
labels = sorted({n.split("/")[1] for n in med if n.startswith("frame/")},
                key=lambda l: int(l.split("x")[0]) * int(l.split("x")[1]))
HD, UHD = labels[0], labels[-1]
UW, UH = (int(v) for v in UHD.split("x"))
types = ["Roughen", "RoughenColor", "Cut", "Spiky", "Rusty", "RustyColor", "Photocopy", "PhotocopyColor"]
label = {t: f"{i+1} " + {"RoughenColor": "Roughen Color", "RustyColor": "Rusty Color", "PhotocopyColor": "Photocopy Color"}.get(t, t) for i, t in enumerate(types)}
print("context:", d["context"]["date"], "load", d["context"].get("load_avg"))
print("\n### Sampler\n\n| Benchmark | ns per call |\n|---|---|")
for n, l in [("BM_SampleBicubic", "`sampleBicubic`, the path the module picks here (AVX2)"), ("BM_SampleBicubicBaseline", "`sampleBicubic` with the AVX2 path off (SSE2)"), ("BM_SampleBicubicReference", "`sampleBicubicReference`, the plain form"), ("BM_SampleBilinear", "`sampleBilinear`"), ("BM_SampleBilinearReference", "`sampleBilinearReference`, the plain form")]:
    print(f"| {l} | {get(n,'per_call')*1e9:.1f} |")
print("\n| Octave walk, ns per octave | Complexity 2 | Complexity 10 |\n|---|---|---|")
for n, l in [("BM_WalkBicubic", "fast"), ("BM_WalkBicubicBaseline", "SSE2"), ("BM_WalkBicubicReference", "plain form"), ("BM_WalkBilinear", "bilinear")]:
    print(f"| {l} | {get(n+'/2','per_octave')*1e9:.1f} | {get(n+'/10','per_octave')*1e9:.1f} |")
print("\n| Walk tables of a 3840 x 2160 frame, one core | us, cached | us, from memory |\n|---|---|---|")
for a, l in [("octaves:2/bilinear:0", "bicubic walk, 2 octaves"), ("octaves:10/bilinear:0", "bicubic walk, 10 octaves"), ("octaves:3/bilinear:1", "Rusty walk, 3 octaves"), ("octaves:11/bilinear:1", "Rusty walk, 11 octaves")]:
    warm, cold = (get(f"BM_BuildWalkTables/{a}/cold:{c}") * 1e3 for c in (0, 1))
    print(f"| {l} | {warm:.0f} | {cold:.0f} |")
print("\n### Routines, one core, ns per band pixel (module / plain = speed-up; untabled: the module without the walk tables)\n\n| Edge type | band px | Complexity 2 | untabled | Complexity 10 | untabled | exit pixels (ns each) |\n|---|---|---|---|---|---|---|")
for t in types:
    cells = []
    for c in ["c2", "c10", "exits"]:
        m = get(f"routine/{t}/{c}/module", "per_px") * 1e9; p = get(f"routine/{t}/{c}/plain", "per_px") * 1e9
        cells.append(f"{m:.1f} / {p:.1f} = " + (f"**{p/m:.2f}x**" if c != "exits" else f"{p/m:.2f}x"))
        if c != "exits":
            u = get(f"routine/{t}/{c}/untabled", "per_px") * 1e9
            cells.append(f"{u:.1f} ({p/u:.2f}x)")
    print(f"| {label[t]} | {int(get(f'routine/{t}/c2/module','band_px'))} | " + " | ".join(cells) + " |")
print("\n### Border pass (host), Mpx/s\n\n| Mode | threads | radius 1 | radius 8 | radius 500 | 500 vs 1 |\n|---|---|---|---|---|---|")
for mode, ml in [(111, '111 "o"'), (97, '97 "a"')]:
    for th, tl in [(1, "1"), (0, f"all ({cores})")]:
        ms = [get(f"borderPass/mode:{mode}/radius:{r}/threads:{th}/w:1920/h:1080") for r in (1, 8, 500)]
        mp = [1920 * 1080 / (x * 1e-3) / 1e6 for x in ms]
        print(f"| {ml} | {tl} | {mp[0]:.0f} | {mp[1]:.0f} | {mp[2]:.0f} | {100*(ms[2]/ms[0]-1):+.0f} % |")
for mode in (111, 97):
    ms = get(f"borderPass/mode:{mode}/radius:8/threads:0/w:3840/h:2160")
    print(f"\n3840x2160, radius 8, all threads, mode {mode}: {ms:.1f} ms ({3840*2160/(ms*1e-3)/1e6:.0f} Mpx/s)")
pe = get("distanceTransform/w:1920/h:1080/host:0"); he = get("distanceTransform/w:1920/h:1080/host:1")
bo = get("borderPass/mode:111/radius:8/threads:1/w:1920/h:1080"); ba = get("borderPass/mode:97/radius:8/threads:1/w:1920/h:1080")
mpx = lambda ms: 1920 * 1080 / (ms * 1e-3) / 1e6
print(f"\nOne thread, 1920x1080: plain distance transform {mpx(pe):.0f} Mpx/s, the host's {mpx(he):.0f} Mpx/s; border pass at radius 8 \"o\" {mpx(bo):.0f} Mpx/s ({pe/bo:.2f}x the plain transform), \"a\" {mpx(ba):.0f} Mpx/s ({pe/ba:.2f}x)")
print("\n### Host iteration and copy\n\n| Benchmark | ms | ns per pixel |\n|---|---|---|")
for n in ["iteratePixelsOverhead/w:1920/h:1080/threads:1", "iteratePixelsOverhead/w:3840/h:2160/threads:1", "iteratePixelsPlain/w:1920/h:1080", "iteratePixelsPlain/w:3840/h:2160", "iteratePixelsOverhead/w:1920/h:1080/threads:0", "iteratePixelsOverhead/w:3840/h:2160/threads:0", "iteratePixelsBusy/threads:1", "iteratePixelsBusy/threads:0", "copyRaster/w:1920/h:1080", "copyRaster/w:3840/h:2160"]:
    print(f"| `{n}` | {get(n):.2f} | {get(n,'per_px')*1e9:.2f} |")
for t in ("t1", "tall"):
    n = f"split/{UHD}/copy/{t}"; print(f"| `{n}` | {get(n):.2f} | {get(n)*1e6/(UW*UH):.2f} |")
b1 = get("iteratePixelsBusy/threads:1"); b0 = get("iteratePixelsBusy/threads:0")
print(f"\nbusy routine: {b1:.1f} / {b0:.1f} ms = {b1/b0:.1f}x, {100*b1/b0/cores:.0f} %")
print(f"\n### Pixel routines of a {UHD} frame: parallel efficiency on {cores} cores (module)\n\n| Edge type | defaults: 1 thread / all = speed-up, efficiency | Complexity 10 |\n|---|---|---|")
effs = []
for t in types:
    cells = []
    for c in ("cdef", "c10"):
        a = get(f"split/{UHD}/pixels/{t}/{c}/t1/module"); b = get(f"split/{UHD}/pixels/{t}/{c}/tall/module")
        effs.append(a / b / cores); cells.append(f"{a:.1f} / {b:.1f} ms = {a/b:.1f}x, {100*a/b/cores:.0f} %")
    print(f"| {label[t]} | " + " | ".join(cells) + " |")
print(f"efficiency range {100*min(effs):.0f}-{100*max(effs):.0f} %")
print(f"\n### End to end, {UHD}, all threads, ms per frame\n\n| Edge type | render command, defaults | Complexity 10 | copy + border + pixels, defaults | the same, Complexity 10 | the same with the plain routine, defaults / C10 |\n|---|---|---|---|---|---|")
cp = get(f"split/{UHD}/copy/tall")
e2e = []
for t in types:
    fd = get(f"frame/{UHD}/{t}/cdef/tall"); fc = get(f"frame/{UHD}/{t}/c10/tall")
    bd = get(f"split/{UHD}/border/{t}/tall")
    pd = get(f"split/{UHD}/pixels/{t}/cdef/tall/module"); pc = get(f"split/{UHD}/pixels/{t}/c10/tall/module")
    qd = get(f"split/{UHD}/pixels/{t}/cdef/tall/plain"); qc = get(f"split/{UHD}/pixels/{t}/c10/tall/plain")
    e2e.append((fd, fc, cp + bd + pd, cp + bd + pc))
    print(f"| {label[t]} | {fd:.1f} | {fc:.1f} | {cp:.1f} + {bd:.1f} + {pd:.1f} = {cp+bd+pd:.1f} | {cp+bd+pc:.1f} | {cp+bd+qd:.1f} / {cp+bd+qc:.1f} |")
print("ranges: frame cdef %.1f-%.1f, c10 %.1f-%.1f, parts cdef %.1f-%.1f, c10 %.1f-%.1f" % (min(x[0] for x in e2e), max(x[0] for x in e2e), min(x[1] for x in e2e), max(x[1] for x in e2e), min(x[2] for x in e2e), max(x[2] for x in e2e), min(x[3] for x in e2e), max(x[3] for x in e2e)))
for size in (HD, UHD):
    print(f"\n### Render command through the host, {size}: ms per frame (ns per band pixel)\n\n| Edge type | band px | defaults, 1 thread | defaults, all | Complexity 10, 1 thread | Complexity 10, all |\n|---|---|---|---|---|---|")
    for t in types:
        cells = []
        for c in ("cdef", "c10"):
            for th in ("t1", "tall"):
                n = f"frame/{size}/{t}/{c}/{th}"
                cells.append(f"{get(n):.1f} ({get(n,'per_band_px')*1e9:.0f})")
        print(f"| {label[t]} | {int(get(f'frame/{size}/{t}/cdef/t1','band_px'))} | " + " | ".join(cells) + " |")
print(f"\n### Split at {UHD}, one thread, ms\n\n| Edge type | border pass | pixels defaults module / plain | pixels C10 module / plain |\n|---|---|---|---|")
for t in types:
    bd = get(f"split/{UHD}/border/{t}/t1")
    cells = []
    for c in ("cdef", "c10"):
        m = get(f"split/{UHD}/pixels/{t}/{c}/t1/module"); p = get(f"split/{UHD}/pixels/{t}/{c}/t1/plain")
        cells.append(f"{m:.1f} / {p:.1f} = {p/m:.2f}x")
    print(f"| {label[t]} | {bd:.1f} | " + " | ".join(cells) + " |")
c1 = get(f"split/{UHD}/copy/t1"); ca = get(f"split/{UHD}/copy/tall")
print(f"\ncopy: {c1:.2f} ms on one thread, {ca:.2f} ms on all")
