"""The printers' page in a real browser: Debian's chromium, headless, driven by chromium-driver through
python3-selenium, against the printer with two TCP lines."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(__file__))
from webprinter import Printer, receipt_bytes  # noqa: E402

NPM_DIR = os.environ.get("QV_NPM_DIR", "")
SOURCE_DIR = os.environ.get("QV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../../../.."))
DLE_EOT_4 = b"\x10\x04\x04"
SHOTS = os.environ.get("QV_SHOT_DIR", "")


def encoder_job():
    """The job a receipt encoder library from npm writes (the one the printer's client test pins)."""
    node = shutil.which("node")
    if not node:
        raise RuntimeError("node (Debian package nodejs) is not installed")
    return subprocess.run([node, os.path.join(SOURCE_DIR, "src/printer/tests/encoderjob.mjs"), NPM_DIR],
                          check=True, capture_output=True, timeout=60).stdout


def browser(width, height, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=%d,%d" % (width, height), "--user-data-dir=" + tempfile.mkdtemp(prefix="qv-chromium-")):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(30)
    return driver


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.printer = Printer(printers=2)
        cls.downloads = tempfile.mkdtemp(prefix="qv-downloads-")
        cls.driver = browser(1280, 900, cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.printer.cleanup()
        shutil.rmtree(cls.downloads, ignore_errors=True)

    def open_page(self):
        self.driver.get(self.printer.url)
        self.wait_for(lambda d: len(d.find_elements(By.CSS_SELECTOR, "section.printer")) == 2)
        self.wait_for(lambda d: d.find_element(By.ID, "connection").text == "Live")

    def wait_for(self, condition, seconds=20):
        return WebDriverWait(self.driver, seconds, poll_frequency=0.05).until(condition)

    def section(self, name):
        return self.driver.find_element(By.CSS_SELECTOR, 'section.printer[data-name="%s"]' % name)

    def receipts_shown(self, name):
        return [int(li.get_attribute("data-number"))
                for li in self.section(name).find_elements(By.CSS_SELECTOR, "li.receipt")]

    def shot(self, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            self.driver.save_screenshot(os.path.join(SHOTS, name))

    def test_1_the_page_lists_the_printers_with_their_lines_and_state(self):
        self.open_page()
        for name, line in zip(self.printer.names, self.printer.lines):
            section = self.section(name)
            self.assertEqual(section.find_element(By.CSS_SELECTOR, "h2").text, name)
            self.assertEqual(section.find_element(By.CSS_SELECTOR, ".line").text, line)
            self.assertIn("ready", section.find_element(By.CSS_SELECTOR, ".status").text)
            toggle = section.find_element(By.CSS_SELECTOR, 'button[data-fault="paper-end"]')
            self.assertEqual(toggle.get_attribute("aria-pressed"), "false")
            self.assertEqual(toggle.tag_name, "button")

    def test_2_a_receipt_from_a_real_client_appears_without_a_reload(self):
        self.open_page()
        name = self.printer.names[1]
        self.driver.execute_script("window.notReloaded = true")
        job = encoder_job()
        self.printer.print_job(job, printer=1)
        item = self.wait_for(lambda d: self.section(name).find_elements(By.CSS_SELECTOR, "li.receipt"))[0]
        self.assertTrue(self.driver.execute_script("return window.notReloaded === true"))
        img = item.find_element(By.CSS_SELECTOR, "img.paper")
        # The picture's alternative is the receipt's text, in every script it printed.
        alt = img.get_attribute("alt")
        for text in ("Café crème € 4,50", "Привет, мир", "Ελληνικά", "Größe Ærø"):
            self.assertIn(text, alt)
        self.wait_for(lambda d: d.execute_script("return arguments[0].complete && arguments[0].naturalWidth", img))
        self.assertEqual(self.driver.execute_script("return arguments[0].naturalWidth", img), 640)
        # Its counters follow: the one connection the job came over is there beside the bytes.
        counters = self.section(name).find_element(By.CSS_SELECTOR, ".counters")
        self.wait_for(lambda d: counters.text == "1 receipts, %d bytes received, 1 connections" % len(job))
        self.shot("web-page-desktop.png")

    def test_3_paper_end_toggled_on_the_page_changes_the_status_answer(self):
        self.open_page()
        name = self.printer.names[0]
        self.assertEqual(self.printer.ask(DLE_EOT_4, printer=0)[0] & 0x60, 0)
        toggle = self.section(name).find_element(By.CSS_SELECTOR, 'button[data-fault="paper-end"]')
        toggle.click()
        self.wait_for(lambda d: toggle.get_attribute("aria-pressed") == "true")
        self.assertEqual(self.printer.ask(DLE_EOT_4, printer=0)[0] & 0x60, 0x60)
        self.assertIn("paper-end", self.section(name).find_element(By.CSS_SELECTOR, ".status").text)
        # The other printer is untouched.
        self.assertEqual(self.printer.ask(DLE_EOT_4, printer=1)[0] & 0x60, 0)
        toggle.click()
        self.wait_for(lambda d: toggle.get_attribute("aria-pressed") == "false")
        self.assertEqual(self.printer.ask(DLE_EOT_4, printer=0)[0] & 0x60, 0)

    def test_4_a_download_is_the_file_on_disk(self):
        name = self.printer.names[0]
        self.printer.print_job(receipt_bytes("to download"), printer=0)
        number = self.printer.wait_receipts(name, 0, 1)[-1]["number"]
        self.open_page()
        item = self.wait_for(lambda d: self.section(name).find_elements(
            By.CSS_SELECTOR, 'li.receipt[data-number="%d"]' % number))[0]
        for kind in ("png", "bin", "log"):
            item.find_element(By.CSS_SELECTOR, "a." + kind).click()
            target = os.path.join(self.downloads, "%s-receipt-%d.%s" % (name, number, kind))
            self.wait_for(lambda d: os.path.exists(target) and not os.path.exists(target + ".crdownload"))
            time.sleep(0.2)
            with open(target, "rb") as got, open(os.path.join(self.printer.out, name, "receipt-%03d.%s" %
                                                               (number, kind)), "rb") as disk:
                self.assertEqual(got.read(), disk.read(), kind)

    def test_5_markup_printed_is_text_and_runs_nothing(self):
        self.open_page()
        name = self.printer.names[0]
        text = "<script>alert(1)</script><img src=x onerror=alert(2)> & \"quoted\""
        self.printer.print_job(receipt_bytes(text), printer=0)
        self.wait_for(lambda d: any(text in img.get_attribute("alt") for img in
                                    self.section(name).find_elements(By.CSS_SELECTOR, "img.paper")))
        # Its log, opened, shows the characters too.
        item = self.section(name).find_elements(By.CSS_SELECTOR, "li.receipt")[0]
        item.find_element(By.CSS_SELECTOR, "details.log-text summary").click()
        self.wait_for(lambda d: "<script>alert(1)</script>" in item.find_element(
            By.CSS_SELECTOR, "details.log-text pre").text)
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "main script, main img[src='x']"), [])
        time.sleep(0.5)
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text

    def test_6_a_reloaded_page_after_a_dropped_stream_shows_every_receipt(self):
        self.open_page()
        name = self.printer.names[1]
        # The stream drops (the network goes away); receipts print meanwhile.
        # The stream drops (its connection is cut, as by a network that goes away); receipts print before
        # the browser has reconnected.
        self.driver.execute_script("window.notReloaded = true")
        subprocess.run(["ss", "-K", "dst", self.printer.host, "dport", "=", str(self.printer.port)],
                       check=True, capture_output=True, timeout=10)
        for i in range(3):
            self.printer.print_job(receipt_bytes("while the stream was down %d" % i), printer=1)
        listed = sorted(r["number"] for r in self.printer.get_json("/api/printers/%s/receipts?after=0" % name))
        # The reconnected stream brings what it missed, and a reload shows the same.
        self.wait_for(lambda d: sorted(self.receipts_shown(name)) == listed, seconds=30)
        self.assertTrue(self.driver.execute_script("return window.notReloaded === true"))
        self.driver.refresh()
        self.wait_for(lambda d: len(d.find_elements(By.CSS_SELECTOR, "section.printer")) == 2)
        self.wait_for(lambda d: sorted(self.receipts_shown(name)) == listed)


class NarrowTest(unittest.TestCase):
    def test_a_390_pixel_viewport_scrolls_no_sideways(self):
        printer = Printer()
        downloads = tempfile.mkdtemp(prefix="qv-downloads-")
        driver = browser(800, 844, downloads)
        try:
            # A phone's screen (a headless window is at least 500 pixels wide).
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
            printer.print_job(receipt_bytes("A narrow screen " + "wide line " * 20))
            printer.print_job(encoder_job())
            printer.wait_receipts(printer.names[0], 0, 2)
            driver.get(printer.url)
            WebDriverWait(driver, 20).until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "li.receipt")) == 2)
            WebDriverWait(driver, 20).until(lambda d: d.execute_script(
                "return Array.from(document.images).every(i => i.complete)"))
            self.assertEqual(driver.execute_script("return window.innerWidth"), 390)
            widths = driver.execute_script(
                "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
            self.assertLessEqual(widths[0], widths[1])
            # The paper is scaled to the screen, not cut.
            img = driver.find_element(By.CSS_SELECTOR, "li.receipt img.paper")
            self.assertLessEqual(img.rect["x"] + img.rect["width"], 390)
            self.assertEqual(driver.execute_script("return arguments[0].naturalWidth", img), 640)
            if SHOTS:
                os.makedirs(SHOTS, exist_ok=True)
                driver.save_screenshot(os.path.join(SHOTS, "web-page-390.png"))
        finally:
            driver.quit()
            printer.cleanup()
            shutil.rmtree(downloads, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
