#!/usr/bin/python3
"""The web console's story in headless Chromium, run by ConsoleStoryTest
inside its sandbox once the agents and halsend are up. Every wait is
bounded; each step leaves a screenshot in $STORY_SHOTS."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException, TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.select import Select
from selenium.webdriver.support.ui import WebDriverWait

URL = os.environ["STORY_URL"]
SHOTS = os.environ["STORY_SHOTS"]
AGENTS = os.environ["STORY_AGENTS"].split(",")
ADMIN = os.environ["STORY_ADMIN"].split(":", 1)
VIEWER = os.environ["STORY_VIEWER"].split(":", 1)
SIM_ENV = dict(os.environ, ZELSIM_STATE=os.environ["STORY_SIM_STATE"])
WIDE = (1280, 800)
PHONE = (390, 844)
# Per cent of an activity per second: an initialisation or a rebuild takes
# about ten seconds, long enough to see its progress and ETA.
SIM_RATE = "10"


def zelsim(*args):
    return subprocess.run(["zelsim", *args], env=SIM_ENV, check=True, capture_output=True, text=True).stdout


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--user-data-dir=" + profile, "--window-size=%d,%d" % WIDE):
        options.add_argument(flag)
    service = Service(executable_path="/usr/bin/chromedriver", log_path=os.path.join(SHOTS, "chromedriver.log"))
    return webdriver.Chrome(service=service, options=options)


class Story:
    def __init__(self, driver):
        self.driver = driver
        self.shot = 0

    def wait(self, what, seconds=20, poll=0.05):
        """Waits until what(driver) is truthy, ignoring elements that a
        redraw replaced meanwhile; its value."""
        return WebDriverWait(self.driver, seconds, poll_frequency=poll,
                             ignored_exceptions=(NoSuchElementException, StaleElementReferenceException)).until(what)

    def find(self, css):
        return self.wait(lambda d: d.find_element(By.CSS_SELECTOR, css))

    def text_of(self, css, text, seconds=20):
        return self.wait(lambda d: d.find_element(By.CSS_SELECTOR, css).text.strip() == text, seconds)

    def visible(self, css):
        return self.wait(lambda d: d.find_element(By.CSS_SELECTOR, css).is_displayed() and
                         d.find_element(By.CSS_SELECTOR, css))

    def click(self, css):
        self.visible(css).click()

    def screenshot(self, name):
        self.shot += 1
        path = os.path.join(SHOTS, "%02d-%s.png" % (self.shot, name))
        self.driver.save_screenshot(path)
        print("screenshot", path, flush=True)

    def confirm_if_asked(self):
        """Says yes when the page asks before acting."""
        dialogs = self.driver.find_elements(By.CSS_SELECTOR, "dialog#confirm[open]")
        if dialogs:
            self.click("#confirm-yes")

    def log_on(self, account):
        self.find("form#logon")
        user = self.visible("#user")
        user.clear()
        user.send_keys(account[0])
        self.find("#password").clear()
        self.find("#password").send_keys(account[1])
        self.click("#logon-submit")

    def log_off(self):
        self.click("#logout")
        self.visible("form#logon")

    def fetch(self, path, method="GET", body=None, csrf=None):
        """A request from the page itself, carrying its session cookie: the
        status and the parsed answer."""
        return self.driver.execute_async_script("""
            const [path, method, body, csrf, done] = arguments;
            const headers = {'Content-Type': 'application/json'};
            if (csrf) headers['X-CSRF-Token'] = csrf;
            fetch(path, {method, headers, body: body === null ? undefined : body, credentials: 'same-origin'})
                .then(r => r.text().then(t => done([r.status, t])))
                .catch(e => done([0, String(e)]));
        """, path, method, body, csrf)

    # 1
    def fleet_after_logon(self):
        self.driver.get(URL)
        self.log_on(ADMIN)
        self.find("table#fleet")
        for agent in AGENTS:
            self.text_of('tr[data-agent="%s"] td.state' % agent, "up")
        self.wait(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-stream") == "open")
        self.screenshot("fleet")

    def open_agent(self, agent):
        self.click('tr[data-agent="%s"] a.agent-link' % agent)
        self.find('div#agent[data-agent="%s"]' % agent)

    def array_ids(self):
        return {e.get_attribute("data-array") for e in self.driver.find_elements(By.CSS_SELECTOR, ".array[data-array]")}

    # 2
    def create_raid5(self, agent):
        zelsim("set", "hot-spares", "0")
        zelsim("set-rate", SIM_RATE)
        self.open_agent(agent)
        before = self.array_ids()
        self.click("button#create-array")
        self.visible("form#create-form")
        disks = self.wait(lambda d: len(d.find_elements(By.CSS_SELECTOR, "input.free-disk")) >= 4 and
                          d.find_elements(By.CSS_SELECTOR, "input.free-disk"))
        for disk in disks[:4]:
            disk.click()
        layout = Select(self.find("select#layout"))
        raid5 = [o for o in layout.options if re.match(r"RAID 5\b", o.text.strip())]
        assert raid5, "no RAID 5 among the layouts: %s" % [o.text for o in layout.options]
        layout.select_by_value(raid5[0].get_attribute("value"))
        self.find("input#array-name").send_keys("Story")
        self.click("button#create-submit")
        self.confirm_if_asked()
        new = self.wait(lambda d: self.array_ids() - before)
        array = '.array[data-array="%s"]' % new.pop()
        # A time left in figures, once halsend has seen the progress move.
        self.wait(lambda d: d.find_element(By.CSS_SELECTOR, array + " .activity").is_displayed() and
                  re.search(r"\d", d.find_element(By.CSS_SELECTOR, array + " .eta").text), 30)
        self.screenshot("initialising")
        self.text_of(array + " .array-state", "normal", 60)
        self.wait(lambda d: not d.find_elements(By.CSS_SELECTOR, array + " .activity"), 30)
        self.screenshot("initialised")
        return array

    # 3
    def disk_fails(self, array):
        disks = re.findall(r"^disk 0\.(\d+): (.*)$", zelsim("show"), re.M)
        position = next(p for p, state in disks if not state.endswith("free"))
        started = time.monotonic()
        zelsim("fail-disk", "0", position)
        self.text_of(array + " .array-state", "critical", 30)
        print("critical shown %.2f s after the disk failed" % (time.monotonic() - started), flush=True)
        self.screenshot("critical")
        self.driver.set_window_size(*PHONE)
        self.wait(lambda d: d.find_element(By.CSS_SELECTOR, array + " .array-state").is_displayed())
        try:
            self.wait(lambda d: not self.wider_than_window(), 5)
        except TimeoutException:
            raise AssertionError("wider than a phone: %s" % self.wider_than_window()) from None
        self.screenshot("critical-phone")
        self.driver.set_window_size(*WIDE)

    def wider_than_window(self):
        return self.driver.execute_script("""
            return [...document.querySelectorAll('body *')]
                .filter(e => e.getBoundingClientRect().right > window.innerWidth + 1 && e.closest('.table-wrap') === null)
                .map(e => e.tagName + '.' + e.className + ': ' + e.textContent.slice(0, 40));
        """)

    # 4
    def rebuild(self, array):
        self.click(array + " button.rebuild")
        self.confirm_if_asked()
        self.wait(lambda d: d.find_element(By.CSS_SELECTOR, array + " .activity").is_displayed(), 30)
        self.screenshot("rebuilding")
        self.text_of(array + " .array-state", "normal", 60)
        self.wait(lambda d: not d.find_elements(By.CSS_SELECTOR, array + " .activity"), 30)
        self.screenshot("rebuilt")

    def event_rows(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "table#events tr.event")

    # 5
    def events(self, agent):
        self.click("a#nav-events")
        self.click('#view a[href$="/events/%s"]' % agent)
        # halsend reads the stored events every few seconds, and the page
        # shows what it had when opened: so it is opened again until the
        # story's events are there.
        def story_rows(d):
            rows = self.event_rows()
            texts = [r.text for r in rows]
            if any(re.search(r"fail", t, re.I) for t in texts) and any(re.search(r"rebuild complete", t, re.I) for t in texts):
                return rows, texts
            return d.refresh()

        rows, texts = self.wait(story_rows, 60, 3)
        failed = next(i for i, t in enumerate(texts) if re.search(r"fail", t, re.I))
        rebuilt = next(i for i, t in enumerate(texts) if re.search(r"rebuild complete", t, re.I))
        assert rebuilt < failed, "the rebuild is not above the failure it followed:\n%s" % "\n".join(texts)
        self.screenshot("events")
        severity = Select(self.find("select#severity"))
        words = {e.text.strip() for e in self.driver.find_elements(By.CSS_SELECTOR, "table#events td.severity")}
        chosen = next(o for o in severity.options if o.text.strip().lower() in {w.lower() for w in words})
        word = chosen.text.strip().lower()
        severity.select_by_visible_text(chosen.text)
        self.wait(lambda d: 0 < len(self.event_rows()) < len(rows) and all(
            r.find_element(By.CSS_SELECTOR, "td.severity").text.strip().lower() == word for r in self.event_rows()))
        self.screenshot("events-" + word)

    # 6
    def bad_password(self):
        self.log_off()
        self.log_on((ADMIN[0], ADMIN[1] + "-wrong"))
        self.wait(lambda d: d.find_element(By.CSS_SELECTOR, "#logon-error").text.strip())
        assert not self.driver.find_elements(By.CSS_SELECTOR, "table#fleet"), "a wrong password let the fleet show"
        self.screenshot("bad-password")

    # 7
    def viewer_may_not_create(self, agent):
        self.driver.get(URL)
        self.log_on(VIEWER)
        self.find("table#fleet")
        self.open_agent(agent)
        self.find(".array[data-array]")
        assert not self.driver.find_elements(By.CSS_SELECTOR, "button#create-array"), "the viewer may create"
        self.screenshot("viewer")
        status, answer = self.fetch("/api/session")
        assert status == 200, answer
        csrf = json.loads(answer)["csrf"]
        create = json.dumps({"path": "/RAID/MVP1", "method": "CreateArray", "arguments": "Forged@5@64"})
        invoke = "/api/agents/%s/invoke" % agent
        status, answer = self.fetch(invoke, "POST", create)
        assert status == 403, "a change without the page's token: %s %s" % (status, answer)
        status, answer = self.fetch(invoke, "POST", create, csrf)
        assert status == 200 and json.loads(answer)["code"] != 0, "the viewer's create: %s %s" % (status, answer)
        print("the viewer's forged create was refused:", json.loads(answer)["sentence"], flush=True)


def main():
    os.makedirs(SHOTS, exist_ok=True)
    profile = tempfile.mkdtemp(prefix="story-chromium-")
    driver = start_browser(profile)
    story = Story(driver)
    try:
        story.fleet_after_logon()
        array = story.create_raid5(AGENTS[0])
        story.disk_fails(array)
        story.rebuild(array)
        story.events(AGENTS[0])
        story.bad_password()
        story.viewer_may_not_create(AGENTS[0])
    except Exception:
        story.screenshot("failed")
        print(driver.current_url, flush=True)
        for said in driver.find_elements(By.CSS_SELECTOR, ".action-message, #message"):
            print("the page said:", said.get_attribute("textContent"), flush=True)
        raise
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    print("the story passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
