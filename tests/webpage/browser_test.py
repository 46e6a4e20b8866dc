#!/usr/bin/env python3
"""The published election page in headless Chromium.

Writes the pages of one election (municipalities and sections) with
velmarin-cli, the map command's pictures of the same map as the reference,
and checks the page as a reader meets it: it loads from a file:// address
with the network off and no console error, paints places in the map's
colours, explains places on hover and focus, switches views, searches,
sorts its table, and passes an accessibility check of our own.

With --measure it prints the page sizes and the median time from load to a
drawn map over five loads; with --screenshots DIR it writes screenshots of
both pages there.  A missing browser is a failure, not a skip.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import unicodedata
import unittest

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ARGS = None
SIZE = (960, 640)
# The election the pages show: a local deputies' election with sections.
TABLE, KEY = "db/dipl2010.cds", "50"
# Spanish numbers, as the atlas shows them on a Spanish desktop.
ENV = dict(os.environ, LC_ALL="es_ES.UTF-8", LANG="es_ES.UTF-8")


def cli(*args):
    run = subprocess.run([ARGS.cli, *args], env=ENV, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("velmarin-cli %s: %s" % (" ".join(args), run.stderr))
    return run.stdout


def election():
    return [os.path.join(ARGS.bin, TABLE), "--config", os.path.join(ARGS.bin, "config.xml"),
            "--key", KEY, "--shapes", ARGS.shapes]


def write_page(level, name):
    path = os.path.join(ARGS.out, name)
    cli("web", *election(), "--level", level, "--size", "%dx%d" % SIZE, path)
    return path


def reference(kind, layers, name):
    path = os.path.join(ARGS.out, name)
    cli("map", *election(), "--kind", kind, "--layers", layers, "--no-labels",
        "--size", "%dx%d" % SIZE, path)
    return Image.open(path).convert("RGB")


def describe(kind, layers):
    rows = []
    for line in cli("map", *election(), "--kind", kind, "--layers", layers,
                    "--describe", "--shares").splitlines():
        f = line.split("\t")
        rows.append({"level": f[0], "key": int(f[1]), "name": f[2], "first": f[3],
                     "share": float(f[-3]) if f[-3] else None})
    return rows


def spanish_percent(fraction):
    return ("%.1f" % (fraction * 100)).replace(".", ",") + " %"


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync",
                 "--force-device-scale-factor=1", "--window-size=1400,1100",
                 "--user-data-dir=" + tempfile.mkdtemp(prefix="velmarin-chromium-")):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or
                                              "/usr/bin/chromedriver"), options=options)
    driver.set_network_conditions(offline=True, latency=0, download_throughput=0,
                                  upload_throughput=0)
    return driver


def uniform(image, x, y, radius=3):
    if x < radius or y < radius or x + radius >= image.width or y + radius >= image.height:
        return False
    colour = image.getpixel((x, y))
    return all(image.getpixel((x + dx, y + dy)) == colour
               for dx in range(-radius, radius + 1) for dy in range(-radius, radius + 1))


# For each of a few places spread over the layer, points inside its path
# (the path is what the browser finds there), in map pixels.
CANDIDATES_JS = """
const svg = document.getElementById('mapa'), box = svg.getBoundingClientRect();
const paths = document.getElementById('lugares').children, out = [];
for (let i = 0; i < paths.length; i += arguments[0]) {
  const b = paths[i].getBBox(), points = [];
  for (let u = 1; u < 12; u++) for (let v = 1; v < 12; v++) {
    const x = Math.round((b.x + b.width * u / 12) / 2), y = Math.round((b.y + b.height * v / 12) / 2);
    if (document.elementFromPoint(box.left + x, box.top + y) === paths[i]) points.push([x, y]);
  }
  out.push([i, points]);
}
return [box.left, box.top, out];
"""

# Findings of a small accessibility check: language, names of the places
# and controls, labels, table structure, keyboard reach and text contrast.
A11Y_JS = """
const findings = [];
if (!document.documentElement.lang) findings.push('page without lang');
if (!document.title) findings.push('page without title');
for (const p of document.querySelectorAll('#lugares path')) {
  if (p.tabIndex !== 0) { findings.push('place not reachable by keyboard'); break; }
  if (!p.getAttribute('aria-label') || !p.getAttribute('role')) { findings.push('place without name or role'); break; }
}
for (const i of document.querySelectorAll('input')) {
  if (!(i.labels && i.labels.length) && !i.getAttribute('aria-label')) findings.push('input without label: ' + (i.id || i.name));
}
for (const b of document.querySelectorAll('button')) {
  if (!b.textContent.trim() && !b.getAttribute('aria-label')) findings.push('button without name');
}
const t = document.getElementById('tabla');
if (!t.caption || !t.caption.textContent.trim()) findings.push('table without caption');
for (const th of t.tHead.rows[0].cells) if (th.scope !== 'col') findings.push('header cell without scope');
function rgb(s) { const m = s.match(/[\\d.]+/g); return m ? m.map(Number) : [0, 0, 0, 0]; }
function lum(c) {
  const f = v => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
}
function background(e) {
  for (; e; e = e.parentElement) {
    const c = rgb(getComputedStyle(e).backgroundColor);
    if (c.length < 4 || c[3] > 0) return c;
  }
  return [255, 255, 255];
}
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let n = walker.nextNode(); n; n = walker.nextNode()) {
  const e = n.parentElement;
  if (!n.textContent.trim() || !e || e.closest('script,style,svg')) continue;
  const fg = lum(rgb(getComputedStyle(e).color)), bg = lum(background(e));
  const ratio = (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
  if (ratio < 4.5) findings.push('contrast ' + ratio.toFixed(2) + ': ' + n.textContent.trim().slice(0, 30));
}
return findings;
"""


def wait_ready(driver):
    """Until the page's script has bound everything (after the first frame)."""
    WebDriverWait(driver, 60).until(lambda d: d.execute_script(
        "return document.documentElement.hasAttribute('data-listo')"))


def open_page(driver, path):
    driver.get("file://" + os.path.abspath(path))
    wait_ready(driver)


class MunicipalPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = write_page("municipal", "municipios.html")
        cls.places = [r for r in describe("primero", "municipal") if r["level"] == "Municipal"]
        cls.first = reference("primero", "municipal", "municipios-primero.png")
        cls.margin = reference("margen", "municipal", "municipios-margen.png")
        cls.driver = browser()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        open_page(self.driver, self.page)

    def points(self):
        """Six places and a point inside each that both pictures fill evenly."""
        left, top, candidates = self.driver.execute_script(CANDIDATES_JS, len(self.places) // 12)
        chosen = []
        for index, points in candidates:
            for x, y in points:
                legend = x < 200 and y < SIZE[1] // 3 + 20
                title = x > SIZE[0] - 420 and y > SIZE[1] - 140
                if not legend and not title and uniform(self.first, x, y) and \
                        uniform(self.margin, x, y):
                    chosen.append((index, x, y))
                    break
        self.assertGreaterEqual(len(chosen), 6)
        return left, top, chosen[:6]

    def assert_colours(self, reference, left, top, chosen):
        shot = Image.open(os.path.join(ARGS.out, "shot.png")).convert("RGB")
        for index, x, y in chosen:
            got, want = shot.getpixel((int(left) + x, int(top) + y)), reference.getpixel((x, y))
            self.assertTrue(all(abs(g - w) <= 3 for g, w in zip(got, want)),
                            "place %d at (%d, %d): page %s, map %s" % (index, x, y, got, want))

    def screenshot(self):
        self.driver.save_screenshot(os.path.join(ARGS.out, "shot.png"))

    def test_loads_offline_without_errors(self):
        errors = [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        self.assertEqual(self.driver.execute_script(
            "return performance.getEntriesByType('resource').length"), 0)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#lugares path")),
                         len(self.places))
        # Framed in another page as well.
        frame = os.path.join(ARGS.out, "marco.html")
        with open(frame, "w") as f:
            f.write('<!DOCTYPE html><html lang="es"><title>Marco</title>'
                    '<iframe src="municipios.html" width="1300" height="900"></iframe></html>')
        self.driver.get("file://" + frame)
        self.driver.switch_to.frame(self.driver.find_element(By.TAG_NAME, "iframe"))
        wait_ready(self.driver)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#lugares path")),
                         len(self.places))
        self.driver.switch_to.default_content()
        self.assertEqual([e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"], [])

    def test_colours_follow_the_map_and_the_margin_view(self):
        left, top, chosen = self.points()
        self.screenshot()
        self.assert_colours(self.first, left, top, chosen)
        self.driver.find_element(By.CSS_SELECTOR, "input[value=margen]").click()
        self.screenshot()
        self.assert_colours(self.margin, left, top, chosen)

    def test_hover_and_focus_explain_places(self):
        left, top, chosen = self.points()
        for index, x, y in chosen[:3]:
            actions = ActionBuilder(self.driver)
            actions.pointer_action.move_to_location(int(left) + x, int(top) + y)
            actions.perform()
            place = self.places[index]
            panel = self.driver.find_element(By.ID, "panel").text
            self.assertIn(place["name"], panel)
            self.assertIn(place["first"], panel)
            self.assertIn(spanish_percent(place["share"]), panel)
        # Tab from the search box reaches the first place, named for a screen reader.
        self.driver.find_element(By.ID, "buscar").click()
        self.driver.switch_to.active_element.send_keys(Keys.TAB)
        focused = self.driver.switch_to.active_element
        self.assertEqual(focused.tag_name, "path")
        place = self.places[0]
        self.assertEqual(focused.accessible_name, "%s: primer lugar %s, %s" % (
            place["name"], place["first"], spanish_percent(place["share"])))
        self.assertIn(place["name"], self.driver.find_element(By.ID, "panel").text)

    def test_search_ignores_accents_and_case(self):
        accented = next(p for p in self.places
                        if unicodedata.normalize("NFD", p["name"]) != p["name"])
        plain = "".join(c for c in unicodedata.normalize("NFD", accented["name"])
                        if not unicodedata.combining(c)).upper()
        box = self.driver.find_element(By.ID, "buscar")
        box.send_keys(plain)
        found = [b.text for b in self.driver.find_elements(By.CSS_SELECTOR, "#hallados button")]
        self.assertIn(accented["name"], found)
        box.send_keys(Keys.ENTER)
        self.assertIn(accented["name"], self.driver.find_element(By.ID, "panel").text)

    def test_table_sorts_by_votes(self):
        headers = self.driver.find_elements(By.CSS_SELECTOR, "#tabla thead button")
        column = [h.text for h in headers].index("Votos totales")
        script = ("return Array.from(document.querySelectorAll('#tabla tbody tr'))"
                  ".map(r => r.cells[%d].textContent)" % column)
        headers[column].click()
        votes = [int("".join(c for c in v if c.isdigit())) for v in
                 self.driver.execute_script(script)]
        self.assertEqual(len(votes), len(self.places))
        self.assertEqual(votes, sorted(votes))
        headers[column].click()
        votes = [int("".join(c for c in v if c.isdigit())) for v in
                 self.driver.execute_script(script)]
        self.assertEqual(votes, sorted(votes, reverse=True))
        self.assertEqual(headers[column].find_element(By.XPATH, "..").get_attribute("aria-sort"),
                         "descending")

    def test_accessibility_check(self):
        self.assertEqual(self.driver.execute_script(A11Y_JS), [])


class SectionPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = write_page("seccional", "secciones.html")
        cls.driver = browser()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def test_loads_searches_sections_by_number_and_passes_the_check(self):
        open_page(self.driver, self.page)
        self.assertEqual([e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"], [])
        key = self.driver.execute_script(
            "return JSON.parse(document.getElementById('datos').textContent).lugares[7][0]")
        box = self.driver.find_element(By.ID, "buscar")
        box.send_keys(str(key) + Keys.ENTER)
        self.assertIn("Sección %d" % key, self.driver.find_element(By.ID, "panel").text)
        self.assertEqual(self.driver.execute_script(A11Y_JS), [])


def measure():
    pages = {"municipios": write_page("municipal", "municipios.html"),
             "secciones": write_page("seccional", "secciones.html")}
    for name, path in pages.items():
        print("%s: %d bytes" % (name, os.path.getsize(path)))
    # The reference: the same document with the page's script replaced by
    # the marks alone, what loading and drawing the map costs by itself.
    with open(pages["secciones"], encoding="utf-8") as f:
        text = f.read()
    start = text.rindex("<script>")
    bare = os.path.join(ARGS.out, "secciones-sin-script.html")
    with open(bare, "w", encoding="utf-8") as f:
        f.write(text[:start] + "<script>requestAnimationFrame(function () { setTimeout("
                "function () { var h = document.documentElement; h.setAttribute('data-dibujado',"
                " String(performance.now())); h.setAttribute('data-listo', '1'); }, 0); });"
                "</script></body></html>\n")
    driver = browser()
    try:
        times, reference = [], []
        for _ in range(5):
            for path, into in ((pages["secciones"], times), (bare, reference)):
                open_page(driver, path)
                into.append(float(driver.find_element(By.TAG_NAME, "html")
                                  .get_attribute("data-dibujado")))
        print("secciones: load to drawn map, median of 5: %.0f ms (%s); without the script "
              "%.0f ms (%s); ratio %.2f" %
              (statistics.median(times), ", ".join("%.0f" % t for t in times),
               statistics.median(reference), ", ".join("%.0f" % t for t in reference),
               statistics.median(times) / statistics.median(reference)))
        if ARGS.screenshots:
            os.makedirs(ARGS.screenshots, exist_ok=True)
            driver.set_window_size(1400, 1500)
            for name, path in pages.items():
                open_page(driver, path)
                rows = driver.find_elements(By.CSS_SELECTOR, "#lugares path")
                rows[len(rows) // 3].click()
                driver.save_screenshot(os.path.join(ARGS.screenshots, "webpage-%s.png" % name))
    finally:
        driver.quit()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--shapes", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--screenshots")
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.out, exist_ok=True)
    if ARGS.measure:
        measure()
        return 0
    result = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
