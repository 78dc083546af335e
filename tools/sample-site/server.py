#!/usr/bin/env python3
"""A local stand-in for the number-directory site, served over HTTPS.

Listing pages /dl/N.html and message pages /message/<number>.html are made
from deterministic data, so that tests see the same content every time.
With --live the site behaves as a live one instead, for people trying the
program: message times of the last days in a zone of the site's own, and new
messages arriving by themselves (see LiveFeed).
Faults can be injected per path, on the command line or at run time through
/__control/ requests, for the client's failure tests.

With --http2 the pages are served over HTTP/2 (and HTTP/1.1 for clients that
do not offer h2) by nghttpx in front of this server, which then listens on a
loopback port of its own over plain HTTP.

Prints "PORT <n>" on standard output once it accepts connections.
"""

import argparse
import datetime
import gzip
import html
import json
import os
import random
import re
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))

COUNTRIES = [
    ("中国", "cn", "+86", 11), ("美国", "us", "+1", 10), ("英国", "gb", "+44", 10),
    ("加拿大", "ca", "+1", 10), ("俄罗斯", "ru", "+7", 10), ("菲律宾", "ph", "+63", 10),
    ("瑞典", "se", "+46", 9), ("荷兰", "nl", "+31", 9), ("法国", "fr", "+33", 9),
]
STATUSES = ["在线", "繁忙", "新号", "在线", "在线"]
# How the other families name the countries: the table family in English,
# the API by their ISO 3166 codes.
COUNTRY_NAMES = {"中国": ("China", "CN"), "美国": ("United States", "US"), "英国": ("United Kingdom", "GB"),
                 "加拿大": ("Canada", "CA"), "俄罗斯": ("Russia", "RU"), "菲律宾": ("Philippines", "PH"),
                 "瑞典": ("Sweden", "SE"), "荷兰": ("Netherlands", "NL"), "法国": ("France", "FR")}
FAMILIES = ("cards", "table", "api", "callouts")
SENDERS = ["【淘宝】", "【京东】", "【微信】", "【支付宝】", "【抖音】", "[Telegram]", "[Google]", "【美团】"]
TEMPLATES = [
    "您的验证码是 {code}，5分钟内有效，请勿泄露给他人。",
    "验证码 {code}，您正在登录账号，如非本人操作请忽略。",
    "Your verification code is {code}. Do not share it.",
    "您正在注册新账号，验证码 {code}。",
]


def load_live_messages():
    """(service or "", digits, template) for each line of live-messages.tsv."""
    out = []
    for line in load("live-messages.tsv").splitlines():
        if not line or line.startswith("#"):
            continue
        service, digits, text = line.split("\t")
        out.append(("" if service == "-" else service, int(digits), text))
    return out


def live_zone():
    """Minutes east of UTC for the live site: neither UTC nor this machine's zone."""
    local = time.localtime().tm_gmtoff // 60
    return next(z for z in (480, 540, 330, -300) if z != local)


def load(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return f.read()


class Site:
    def __init__(self, pages, cards, zone=None, live=False, redesign=False, opaque_links=False, family="cards"):
        self.pages = pages
        # The kind of site: cards (the built-in site's), table (numbers in
        # table rows at /numbers?page=N from 1, written with spaces and
        # dashes, messages as a list with relative times) or api (JSON at
        # /api/numbers?page=N from 1 and /api/numbers/<number>/messages) or
        # callouts (a public site's layout: number cards as links at
        # /en/numbers/page/N from 1 with advertisements among them, message
        # pages at /en/numbers/<digits> with the sender apart from the text,
        # ISO times in an attribute beside the relative time shown, and more
        # numbers listed below the messages).
        self.family = family
        # Message pages at addresses that cannot be made from the number, as
        # some sites serve them: only the listing's link leads there.
        self.opaque_links = opaque_links
        # Another layout of the same numbers and messages, as a site redesign
        # would serve them: what a user's own profile must be able to read.
        self.redesign = redesign
        self.cards = cards
        self.live = live
        if live and zone is None:
            zone = live_zone()
        # None: the fixed times of December 2026. Minutes east of UTC: times
        # of the last hours in that zone, the newest a few minutes ago, as a
        # live site in another zone than the user's writes them.
        self.zone = zone
        self.listing_tpl = load("listing.html")
        self.card_tpl = load("card.html")
        self.message_tpl = load("message.html")
        self.notfound = load("404.html")
        self.numbers = {}  # number -> (page, index)
        self.listings = [self._make_listing(p) for p in range(pages)]
        if live:
            self.started = self.clock()
            self.history = {number: self._live_history(number) for number in self.numbers}

    # The live site's numbers: a share alive within minutes, some quiet for
    # hours, some silent for days, some that never got a message.
    PROFILES = [("minutes", 45), ("hours", 20), ("days", 20), ("none", 15)]

    def profile(self, number):
        if self.numbers.get(number) == (0, 1):
            return "none"
        pick = random.Random("profile " + number).randrange(100)
        for name, share in self.PROFILES:
            if pick < share:
                return name
            pick -= share
        return "none"

    def _live_history(self, number):
        """Messages before the site started, newest first: (text, site time)."""
        rnd = random.Random("history " + number)
        kind = self.profile(number)
        if kind == "none":
            return []
        first, step, count = {
            "minutes": ((1, 8), (10, 90), (6, 16)),
            "hours": ((70, 360), (40, 240), (3, 10)),
            "days": ((2 * 1440, 9 * 1440), (600, 2880), (1, 6)),
        }[kind]
        ago = rnd.randint(*first)
        out = []
        for _ in range(rnd.randint(*count)):
            stamp = self.started - datetime.timedelta(minutes=ago, seconds=rnd.randint(0, 59))
            out.append((live_text(rnd, rnd.random() < 0.85), stamp.strftime("%Y-%m-%d %H:%M:%S")))
            ago += rnd.randint(*step)
        return out
    def _entries(self, page):
        rnd = random.Random(1000 + page)
        out = []
        for i in range(self.cards):
            country, flag, prefix, digits = rnd.choice(COUNTRIES)
            first = "1" if prefix == "+86" else str(rnd.randint(2, 9))
            number = prefix + first + "".join(str(rnd.randint(0, 9)) for _ in range(digits - 1))
            out.append((number, rnd.choice(STATUSES), country, flag))
        return out

    def _make_listing(self, page):
        cards = []
        for i, (number, status, country, flag) in enumerate(self._entries(page)):
            self.numbers[number] = (page, i)
            cards.append(self.card_tpl.format(
                number=html.escape(number), status=html.escape(status),
                country=html.escape(country), flag=flag,
                href=html.escape("/message/" + urllib.parse.quote(number, safe="+") + ".html"),
                shown=html.escape(number[:3] + " " + number[3:]), ago=(i * 7 + page) % 59 + 1))
        prev_link = '<a href="/dl/%d.html">上一页</a>' % (page - 1) if page > 0 else ""
        next_link = '<a href="/dl/%d.html">下一页</a>' % (page + 1) if page + 1 < self.pages else ""
        if self.redesign:
            return self._redesigned_listing(page), "text/html; charset=utf-8"
        if self.family == "table":
            return self._table_listing(page), "text/html; charset=utf-8"
        if self.family == "api":
            return self._api_listing(page), "application/json"
        if self.family == "callouts":
            return self._callout_listing(page), "text/html; charset=utf-8"
        # Page 3 is GBK with its charset only in <meta>, as older mirrors serve it.
        charset = "gbk" if page == 3 else "utf-8"
        text = self.listing_tpl.format(page=page, cards="\n".join(cards), prev=prev_link,
                                       next=next_link, charset=charset)
        return text.encode(charset), ("text/html" if charset == "gbk" else "text/html; charset=utf-8")

    def _redesigned_listing(self, page):
        items = []
        for i, (number, status, country, flag) in enumerate(self._entries(page)):
            href = html.escape(self.message_path(number))
            items.append('<li class="number"><a href="%s"><b>%s</b></a> <span class="where">%s</span> '
                         '<em class="state">%s</em></li>' % (href, html.escape(number[:3] + " " + number[3:]),
                                                             html.escape(country), html.escape(status)))
            if i == 2:
                items.append('<li class="ad"><a href="https://ads.example.invalid/">Your own private number</a></li>')
        nav = '<a href="/dl/%d.html">next</a>' % (page + 1) if page + 1 < self.pages else ""
        return ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Free SMS numbers</title></head><body>'
                '<header class="top">Free SMS numbers</header><ul class="numbers">%s</ul>'
                '<nav class="pages">%s</nav></body></html>' % ("\n".join(items), nav)).encode("utf-8")

    @staticmethod
    def written(number):
        """A number as the table family writes it: "+44 7700-900 123"."""
        digits = number[1:]
        cut = 2 if number.startswith(("+44", "+46", "+31", "+33", "+63", "+86")) else 1
        head, rest = digits[:cut], digits[cut:]
        return "+%s %s-%s %s" % (head, rest[:4], rest[4:7], rest[7:])

    def _table_listing(self, page):
        rows = []
        for number, status, country, flag in self._entries(page) if page < self.pages else []:
            rows.append('<tr><td class="num">%s</td><td class="cc">%s</td><td><a href="/sms/%s">Read SMS</a></td></tr>'
                        % (html.escape(self.written(number)), html.escape(COUNTRY_NAMES[country][0]),
                           urllib.parse.quote(number, safe="+")))
        pager = '<a href="/numbers?page=%d">Next</a>' % (page + 2) if page + 1 < self.pages else ""
        return ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Receive SMS online</title></head><body>'
                '<h1 class="site">Receive SMS online</h1><table class="phones"><thead><tr><th>Number</th>'
                '<th>Country</th><th></th></tr></thead><tbody>%s</tbody></table><div class="pager">%s</div>'
                '</body></html>' % ("\n".join(rows), pager)).encode("utf-8")

    def _api_listing(self, page):
        numbers = [{"phone": number, "country": COUNTRY_NAMES[country][1], "status": "active"}
                   for number, status, country, flag in self._entries(page)]
        return json.dumps({"page": page + 1, "pages": self.pages, "numbers": numbers}).encode("utf-8")

    # The callout family's page around its content, ads included, as a browser
    # has it once the site's scripts ran; with loading, as the site serves it
    # before they do, its fields still marked as placeholders.
    AD_SLOT = ('<div class="ado-content mb-4" data-ado-plc="content"><pubguru data-pg-ad="leaderboard" '
               'class="pg-loaded"><div><div class="pg-ad-label">ADVERTISEMENT</div></div>'
               '<div id="ads_iframe_%d__container__"><iframe title="3rd party ad content" width="970" height="90">'
               '</iframe></div></pubguru></div>')

    def _callout_page(self, title, content, loading):
        return ('<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>%s</title>'
                '<script async src="https://ads.example.invalid/pg.js"></script></head><body>'
                '<nav class="navbar fixed-top navbar-expand-lg navbar-dark bg-primary">'
                '<pubguru data-pg-ad="oop" class="pg-loaded"><div><div class="pg-ad-label">ADVERTISEMENT</div></div>'
                '<iframe title="3rd party ad content" width="1" height="1"></iframe></pubguru>'
                '<div class="container-fluid"><a class="navbar-brand" href="/en">SMS Numbers</a>'
                '<ul class="navbar-nav me-auto"><li class="nav-item"><a class="nav-link" href="/en/numbers">All Numbers'
                '</a></li><li class="nav-item"><a class="nav-link" href="/en/countries">All Countries</a></li></ul>'
                '</div></nav><div class="container-fluid mt-3 p-0"><div class="row g-0">'
                '<div class="col-xl-2 d-none d-xl-block"><pubguru data-pg-ad="sidebar1"></pubguru></div>'
                '<div class="col-xl-8"><article class="shadow-lg bg-body rounded%s">%s</article></div></div></div>'
                '<script>window.dataLayer = [];</script></body></html>'
                % (html.escape(title), " placeholder-glow" if loading else "", content)).encode("utf-8")

    def _callout(self, number, country, flag, loading):
        mark = " placeholder" if loading else ""
        # Flags as the site writes them: a data attribute, or a class for some.
        flag_span = ('<span class="fi fi-xxl%s fi-%s"></span>' % (mark, flag) if flag in ("ru", "cn")
                     else '<span class="fi fi-xxl%s" data-flag="%s"></span>' % (mark, flag))
        return ('<div class="col-sm-12 col-md-6 col-lg-4"><a href="/en/numbers/%s" class="callout m-2">%s<div>'
                '<h5 class="text-secondary%s">%s</h5></div><div class="fw-bold text-primary%s">%s</div></a></div>'
                % (number[1:], flag_span, mark, html.escape(COUNTRY_NAMES[country][0]), mark, html.escape(number)))

    def _callout_listing(self, page):
        loading = page % 2 == 1
        cards = []
        for i, (number, status, country, flag) in enumerate(self._entries(page)):
            cards.append(self._callout(number, country, flag, loading))
            if i % 9 == 8:
                cards.append(self.AD_SLOT % i)
            if i == 4:
                # A sponsored card among the numbers, in their own form.
                cards.append('<div class="col-sm-12 col-md-6 col-lg-4"><a href="https://ads.example.invalid/number" '
                             'class="callout m-2 sponsored"><span class="fi fi-xxl" data-flag="us"></span><div>'
                             '<h5 class="text-secondary">Your own private number</h5></div>'
                             '<div class="fw-bold text-primary">+1 800 555 0100</div></a></div>')
        pager = "".join('<li class="page-item "><a class="page-link" href="/en/numbers/page/%d">%d</a></li>' % (n, n)
                        for n in range(1, min(self.pages, 3) + 1))
        content = ('<h1 class="card-title m-2">All Free SMS Numbers</h1><div class="ado-header mb-4" '
                   'data-ado-plc="header"><pubguru data-pg-ad="leaderboardlazy"></pubguru></div>'
                   '<div class="container-fluid"><div class="row g-0">%s</div></div>'
                   '<ul class="pagination pagination-sm mb-3 mt-3 ">%s</ul>' % ("".join(cards), pager))
        return self._callout_page("Disposable and Temporary phone numbers | Receive SMS online", content, loading)

    def _callout_messages(self, number, rows):
        page, index = self.numbers[number]
        loading = index % 2 == 1
        mark = " placeholder" if loading else ""
        country, flag = next((c, f) for n, s, c, f in self._entries(page) if n == number)
        now = self.clock()
        items = []
        for i, (text, stamp) in enumerate(rows):
            at = datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S") - datetime.timedelta(minutes=self.zone or 0)
            seconds = max(0, int((now - datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S")).total_seconds()))
            if seconds < 60:
                ago = "%d seconds ago" % seconds
            elif seconds < 3600:
                ago = "%d minutes ago" % (seconds // 60) if seconds >= 120 else "1 minute ago"
            elif seconds < 86400:
                ago = "%d hours ago" % (seconds // 3600) if seconds >= 7200 else "1 hour ago"
            else:
                ago = "%d days ago" % (seconds // 86400) if seconds >= 172800 else "1 day ago"
            # The sender stands apart; a [Name] the text began with is the site's sender alone.
            plain = self.plain(text)
            bracket = re.match(r"^(【([^】]+)】|\[([^\]]+)\])", plain)
            sender = (bracket.group(2) or bracket.group(3)) if bracket else "10690"
            if bracket and bracket.group(3):
                text = html.escape(plain[bracket.end():])
            if i == 2:
                # The site keeps runs of spaces in a text, which a browser shows as one.
                text = text.replace(" ", "   ")
            items.append('<dt class="mt-3"><div class="%s" data-created="%s.000000Z">%s</div></dt>'
                         '<dd class="shadow-sm bg-light rounded border-start border-info border-5"><label class="mb-1">'
                         '<a href="/en/messages/%s" class="%s ms-1" title="SMS From %s">From: %s</a></label>'
                         '<span class="%s text-break">%s</span></dd>'
                         % (mark.strip(), at.strftime("%Y-%m-%dT%H:%M:%S"), ago, urllib.parse.quote(sender.lower()),
                            mark.strip(), html.escape(sender), html.escape(sender), mark.strip(), text))
        # Five messages a list, an advertisement between lists, and an empty list last.
        lists = ["<dl>%s</dl>" % "".join(items[i:i + 5]) for i in range(0, len(items), 5)]
        messages = (self.AD_SLOT % 0).join(lists) + "<dl></dl>"
        more = "".join(self._callout(n, c, f, loading) for n, s, c, f in self._entries(page)
                       if c == country and n != number)
        name = COUNTRY_NAMES[country][0]
        content = ('<div class="text-center mb-5"><div class="mb-2"><a href="/en/countries/%s" '
                   'class="text-decoration-none"><span class="fi fi-xxl%s fi-%s"></span><h2 class="text-secondary '
                   'd-block%s">%s Phone Number</h2></a></div><h2 class="%s mb-2 d-block">%s</h2>'
                   '<a class="btn btn-outline-primary%s" href="">Refresh this page</a></div>'
                   '<div class="ado-header mb-4" data-ado-plc="header"><pubguru data-pg-ad="leaderboardlazy">'
                   '</pubguru></div>%s<span id="touch-number" name="%s"></span>'
                   '<ul class="pagination pagination-sm mb-3 mt-3 "><li class="page-item active"><a class="page-link" '
                   'href="/en/numbers/%s/1">1</a></li></ul><h2 class="card-title mt-4">More numbers from %s</h2>'
                   '<div class="container-fluid"><div class="row g-0">%s</div></div>'
                   % (flag, mark, flag, mark, html.escape(name), mark.strip(), html.escape(number), mark, messages,
                      number[1:], number[1:], html.escape(name), more))
        return 200, self._callout_page("%s | Receive SMS online" % number, content, loading), "text/html; charset=utf-8"

    def message_path(self, number):
        if self.opaque_links:
            page, index = self.numbers[number]
            return "/inbox/%d-%d.html" % (page, index)
        return "/message/" + urllib.parse.quote(number, safe="+") + ".html"

    def number_at(self, name):
        """The number whose opaque message page name is, or None."""
        for number, (page, index) in self.numbers.items():
            if "%d-%d" % (page, index) == name:
                return number
        return None

    def _message_page(self, number, rows, no_tbody):
        """rows: (text as HTML, site time) newest first."""
        if self.family == "table":
            return self._table_messages(number, rows)
        if self.family == "api":
            return self._api_messages(number, rows)
        if self.family == "callouts":
            return self._callout_messages(number, rows)
        if not self.redesign:
            body = "\n".join("<tr><td>%s</td><td>%s</td><td>%s</td></tr>" % (html.escape(number), text, stamp)
                              for text, stamp in rows)
            table = body if no_tbody else "<tbody>\n" + body + "\n</tbody>"
            text = self.message_tpl.format(number=html.escape(number), rows=table)
            return 200, text.encode("utf-8"), "text/html; charset=utf-8"
        zone = 480 if self.zone is None else self.zone
        offset = "%s%02d:%02d" % ("-" if zone < 0 else "+", abs(zone) // 60, abs(zone) % 60)
        items = []
        for i, (text, stamp) in enumerate(rows):
            iso = stamp.replace(" ", "T") + offset
            items.append('<article class="sms"><b class="from">%s</b><p class="body">%s</p>'
                         '<time datetime="%s">%s</time></article>' % (html.escape(number), text, iso, stamp[5:16]))
            if i == 0:
                items.append('<article class="sms promo"><p class="body">Receive codes privately: try our app</p>'
                             '</article>')
        text = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>%s</title></head><body>'
                '<header class="top">Free SMS numbers</header><section class="inbox">%s</section></body></html>'
                % (html.escape(number), "\n".join(items)))
        return 200, text.encode("utf-8"), "text/html; charset=utf-8"

    @staticmethod
    def plain(text):
        """A message's text as HTML made plain, for the families that send text."""
        return html.unescape(re.sub(r"<br\s*/?>", "\n", re.sub(r"<(?!br)[^>]*>", "", text)))

    def _table_messages(self, number, rows):
        now = self.clock()
        items = []
        for text, stamp in rows:
            seconds = max(0, int((now - datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S")).total_seconds()))
            if seconds < 60:
                ago = "just now"
            elif seconds < 3600:
                ago = "%d minutes ago" % (seconds // 60)
            elif seconds < 86400:
                ago = "%d hours ago" % (seconds // 3600)
            else:
                ago = "%d days ago" % (seconds // 86400)
            sender = re.match(r"^(【[^】]+】|\[[^\]]+\])", self.plain(text))
            items.append('<li class="msg"><span class="from">%s</span><span class="text">%s</span>'
                         '<span class="ago">%s</span></li>' % (html.escape(sender.group(1).strip("【】[]") if sender
                                                                         else "unknown"), text, ago))
        body = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>SMS for %s</title></head><body>'
                '<h1 class="site">Receive SMS online</h1><ul class="inbox">%s</ul></body></html>'
                % (html.escape(self.written(number)), "\n".join(items)))
        return 200, body.encode("utf-8"), "text/html; charset=utf-8"

    def _api_messages(self, number, rows):
        zone = self.zone or 0
        out = []
        # Oldest first, as the API lists them, times in seconds since 1970.
        for text, stamp in reversed(rows):
            at = datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S").replace(tzinfo=datetime.timezone.utc)
            out.append({"from": "", "text": self.plain(text), "at": int(at.timestamp()) - zone * 60})
        return 200, json.dumps({"number": number, "messages": out}).encode("utf-8"), "application/json"

    def not_found_json(self):
        return 404, b'{"error": "not found"}', "application/json"

    def listing(self, page):
        if self.family == "table" and page >= self.pages:
            # The table family answers an empty table past its last page.
            return 200, self._table_listing(page), "text/html; charset=utf-8"
        if 0 <= page < self.pages:
            return 200, *self.listings[page]
        return self.not_found()

    def clock(self):
        """Now, as the site writes times."""
        utc = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
        return utc + datetime.timedelta(minutes=self.zone or 0)

    def not_found(self):
        return 404, self.notfound.encode("utf-8"), "text/html; charset=utf-8"

    def messages(self, number, added=()):
        where = self.numbers.get(number)
        if where is None:
            return self.not_found()
        page, index = where
        rnd = random.Random(number)
        count = rnd.randint(1, 12)
        no_tbody = False
        special = index if page == 0 else None
        if special == 0:
            count = 25
        elif special == 1:
            count = 0
        elif special == 4:
            no_tbody = True
        if self.live:
            return self._live_messages(number, page, index, added)
        # Messages that arrived while the site ran come first, newest first.
        rows = [(text if raw else html.escape(text), stamp) for text, stamp, raw in reversed(added)]
        for i in range(count):
            code = "%06d" % rnd.randint(0, 999999)
            text = html.escape(rnd.choice(SENDERS) + rnd.choice(TEMPLATES).format(code=code))
            if special == 2 and i == 1:
                text = '<a href="https://example.invalid/verify">点击链接完成验证</a>'
            elif special == 3 and i == 1:
                text = html.escape("第一行内容") + "<br>" + html.escape("第二行内容")
            if self.zone is None:
                stamp = "2026-12-%02d %02d:%02d:%02d" % (15 - i // 24, 23 - i % 24, (i * 17) % 60, (i * 31) % 60)
            else:
                ago = datetime.timedelta(minutes=rnd.randint(1, 20) + 47 * i)
                stamp = (self.clock() - ago).strftime("%Y-%m-%d %H:%M:%S")
            rows.append((text, stamp))
        return self._message_page(number, rows, no_tbody)


    def _live_messages(self, number, page, index, added):
        rows = [(text if raw else html.escape(text), stamp) for text, stamp, raw in reversed(added)]
        for i, (text, stamp) in enumerate(self.history[number]):
            # Page 0 keeps its odd cards: a message that is only a link, one with a line break.
            if page == 0 and index == 2 and i == 1:
                rows.append(('<a href="https://example.invalid/verify">点击链接完成验证</a>', stamp))
            elif page == 0 and index == 3 and i == 1:
                rows.append((html.escape("第一行内容") + "<br>" + html.escape("第二行内容"), stamp))
            else:
                rows.append((html.escape(text), stamp))
        # A busy number's oldest messages drop off its page, as on the real site.
        return self._message_page(number, rows[:LIVE_PAGE_ROWS], page == 0 and index == 4)


LIVE_MESSAGES = None
LIVE_PAGE_ROWS = 30


def live_messages():
    global LIVE_MESSAGES
    if LIVE_MESSAGES is None:
        LIVE_MESSAGES = load_live_messages()
    return LIVE_MESSAGES


def fill_code(rnd, digits, template):
    # A code never starts with 0: "012345" reads as 12345 in some services' texts.
    code = str(rnd.randint(1, 9)) + "".join(str(rnd.randint(0, 9)) for _ in range(digits - 1)) if digits else ""
    return template.replace("{code}", code)


def live_text(rnd, with_code, service=None):
    """A message of a well-known service (or service, when given, "" for none named): a code, or a notice."""
    pool = [m for m in live_messages() if (m[1] > 0) == with_code and (service is None or m[0] == service)]
    if with_code and service is None:
        pool = [m for m in pool if m[0]]
    if not pool:
        return None
    _, digits, template = rnd.choice(pool)
    return fill_code(rnd, digits, template)


def known_service(name):
    """The service as the live site's table writes it, for a name in any case; None if unknown."""
    for service, digits, _ in live_messages():
        if service and digits and service.lower() == name.strip().lower():
            return service
    return None


class LiveFeed:
    """New messages for the live site: every 4 to 30 s one comes to a listed
    number (mostly to the numbers alive within minutes), mostly codes of
    well-known services, some notices. A number whose page is being read
    again and again (a reader is open) gets a code now and then too, half of
    them naming no service, so that a wait for any service ends by itself."""

    WATCHED_READS = 3  # reads of one page within WATCHED_WINDOW_S: a reader is open
    WATCHED_WINDOW_S = 16

    def __init__(self, site, state):
        self.site = site
        self.state = state
        self.rnd = random.Random()
        self.reads = {}  # number -> times its page was read lately
        self.due = {}  # number being watched -> when it gets its next code
        numbers = list(site.numbers)
        self.alive = [n for n in numbers if site.profile(n) == "minutes"] or numbers
        self.quiet = [n for n in numbers if site.profile(n) in ("hours", "days")] or numbers

    def page_read(self, number):
        with self.state.lock:
            now = time.monotonic()
            reads = [t for t in self.reads.get(number, []) if now - t < self.WATCHED_WINDOW_S] + [now]
            self.reads[number] = reads
            if len(reads) >= self.WATCHED_READS and number not in self.due:
                self.due[number] = now + self.rnd.uniform(20, 70)

    def run(self, stopping):
        next_arrival = time.monotonic() + self.rnd.uniform(3, 12)
        while not stopping.wait(0.5):
            now = time.monotonic()
            if now >= next_arrival:
                number = self.rnd.choice(self.alive if self.rnd.random() < 0.75 else self.quiet)
                with_code = self.rnd.random() < 0.8
                self.deliver(number, live_text(self.rnd, with_code), "arrival", with_code)
                next_arrival = now + self.rnd.uniform(4, 30)
            with self.state.lock:
                for number, reads in list(self.reads.items()):
                    if now - reads[-1] > self.WATCHED_WINDOW_S:
                        del self.reads[number]
                        self.due.pop(number, None)
                ready = [n for n, at in self.due.items() if at <= now]
                for number in ready:
                    self.due[number] = now + self.rnd.uniform(45, 120)
            for number in ready:
                bare = self.rnd.random() < 0.5
                self.deliver(number, live_text(self.rnd, True, "" if bare else None), "watched", True)

    def deliver(self, number, text, why, with_code):
        stamp = self.site.clock().strftime("%Y-%m-%d %H:%M:%S")
        with self.state.lock:
            self.state.added.setdefault(number, []).append((text, stamp, False))
            self.state.delivered.append((time.monotonic(), number, why, "code" if with_code else "notice", text))


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.faults = {}
        self.log = []
        self.arrivals = []  # when each logged request came in, monotonic seconds
        self.last_headers = ""
        self.connections = 0
        self.wire_bytes = 0
        self.busy = 0.0  # summed time spent answering page requests
        self.gates = {}  # path -> [event, requests waiting]
        self.clients = set()  # behind the proxy: its token for each client connection seen
        self.added = {}  # number -> [(text, time, is markup)], oldest first: messages received while running
        self.refused = {}  # path -> requests logged when its error status had been sent
        self.delivered = []  # live site: (when, number, why, "code" or "notice", text) of each message it sent

    def gate(self, path):
        # Callers hold self.lock.
        return self.gates.setdefault(path, [threading.Event(), 0])

    def pass_gate(self, path, release_at):
        with self.lock:
            gate = self.gate(path)
            gate[1] += 1
            if release_at and gate[1] >= release_at:
                gate[0].set()
        gate[0].wait(600)

    def fault(self, path):
        with self.lock:
            return self.faults.get(path)


FAULT_KINDS = {"none", "reset", "reset-body", "hang", "stall-body", "empty", "status", "latency", "gate", "redirect",
               "moved", "hops", "huge", "huge-nolength", "gzipbomb", "body"}


def parse_fault(spec):
    kind, _, arg = spec.partition(":")
    return kind, arg


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "SampleSite/1.0"

    def log_message(self, fmt, *args):
        pass

    def parse_request(self):
        # The response time runs from the moment the request line is in.
        self.started = time.monotonic()
        return super().parse_request()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith("/__control/"):
            return self.control(url)
        start = self.started
        try:
            self.serve(url)
        finally:
            with self.server.state.lock:
                self.server.state.busy += time.monotonic() - start

    def serve(self, url):
        st = self.server.state
        path = urllib.parse.unquote(url.path)
        with st.lock:
            st.log.append(url.path)
            st.arrivals.append(time.monotonic())
            st.last_headers = str(self.headers)
        self.count_client()
        if self.server.latency:
            time.sleep(self.server.latency)
        fault = st.fault(url.path)
        kind, arg = fault if fault else ("", "")
        if kind == "latency":
            time.sleep(int(arg) / 1000.0)
        elif kind == "gate":
            # Held until /__control/open for the path, or until arg requests wait here.
            st.pass_gate(url.path, int(arg or 0))
        elif kind == "reset":
            # After arg milliseconds, if given.
            time.sleep(int(arg or 0) / 1000.0)
            if self.server.behind_proxy:
                # The proxy would answer a reset before the response with a
                # 502 page; after its head, it resets the client's stream.
                return self.send_partial(200, b"", "text/html; charset=utf-8", then=self.reset, length=1)
            return self.reset()
        elif kind == "hang":
            return self.hang()
        elif kind == "empty":
            return self.send(200, b"", "text/html; charset=utf-8")
        elif kind == "status":
            # "429", or "429/5" to say when to come back, "429/-" to say nothing.
            code_text, _, wait = (arg or "500").partition("/")
            code = int(code_text)
            body = ("<html><head><title>%d</title></head><body><h1>%d</h1></body></html>" % (code, code)).encode()
            # A site that is busy or throttling says when to come back.
            extra = None
            if code in (429, 503) and wait != "-":
                extra = {"Retry-After": wait or "120"}
            self.send(code, body, "text/html", extra=extra)
            # What had reached the site by the time this answer went out.
            with st.lock:
                st.refused[url.path] = len(st.log)
            return
        elif kind in ("redirect", "moved"):
            body = b'<html><body><a href="%s">Moved</a></body></html>' % html.escape(arg).encode()
            return self.send(302 if kind == "redirect" else 301, body, "text/html", extra={"Location": arg})
        elif kind == "hops":
            # arg redirects in a row through ?hop=1, 2, ... before the page itself.
            hop = int(dict(urllib.parse.parse_qsl(url.query)).get("hop", "0"))
            if hop < int(arg):
                target = "%s?hop=%d" % (url.path, hop + 1)
                return self.send(302, b"", "text/html", extra={"Location": target})
        elif kind == "huge-nolength":
            return self.send_huge(int(arg), length=False)
        elif kind == "huge":
            return self.send_huge(int(arg))
        elif kind == "gzipbomb":
            return self.send_gzip_bomb(int(arg))
        elif kind == "body":
            return self.send(200, bytes.fromhex(arg), "text/html")

        code, body, ctype = self.route(path, url.query)
        if kind == "reset-body":
            return self.send_partial(code, body, ctype, then=self.reset)
        if kind == "stall-body":
            return self.send_partial(code, body, ctype, then=self.hang)
        self.send(code, body, ctype)

    def route(self, path, query=""):
        site = self.server.site
        if site.family != "cards":
            return self.family_route(path, query)
        # Every page is also served under /moved/, where redirects point.
        if path.startswith("/moved/"):
            path = path[len("/moved"):]
        parts = path.split("/")
        if len(parts) == 3 and parts[2].endswith(".html"):
            name = parts[2][:-5]
            if parts[1] == "dl" and name.isdigit() and (name == "0" or not name.startswith("0")):
                return site.listing(int(name))
            if parts[1] == "inbox" and site.opaque_links:
                name = site.number_at(name) or "none"
            if parts[1] == "message" and site.opaque_links:
                return site.not_found()
            if parts[1] in ("message", "inbox"):
                if self.server.feed and name in site.numbers:
                    self.server.feed.page_read(name)
                with self.server.state.lock:
                    added = list(self.server.state.added.get(name, ()))
                return site.messages(name, added)
        return site.not_found()

    def family_route(self, path, query):
        site = self.server.site
        page = dict(urllib.parse.parse_qsl(query)).get("page", "")
        number = None
        if site.family == "callouts":
            # /en/numbers is the first page, /en/numbers/page/N each; /en/numbers/<digits>[/1] a number's messages.
            parts = path.split("/")
            if path == "/en/numbers":
                return site.listing(0)
            if len(parts) == 5 and parts[:4] == ["", "en", "numbers", "page"]:
                if not parts[4].isdigit() or parts[4].startswith("0"):
                    return site.not_found()
                return site.listing(int(parts[4]) - 1)
            if len(parts) in (4, 5) and parts[:3] == ["", "en", "numbers"] and parts[3].isdigit() and \
                    (len(parts) == 4 or parts[4] == "1"):
                number = "+" + parts[3]
        elif path == ("/numbers" if site.family == "table" else "/api/numbers"):
            if not page.isdigit() or page.startswith("0"):
                return site.not_found_json() if site.family == "api" else site.not_found()
            return site.listing(int(page) - 1)
        elif site.family == "table" and path.startswith("/sms/"):
            number = path[len("/sms/"):]
        elif site.family == "api" and path.startswith("/api/numbers/") and path.endswith("/messages"):
            number = path[len("/api/numbers/"):-len("/messages")]
        if number is None or number not in site.numbers:
            return site.not_found_json() if site.family == "api" else site.not_found()
        if self.server.feed:
            self.server.feed.page_read(number)
        with self.server.state.lock:
            added = list(self.server.state.added.get(number, ()))
        return site.messages(number, added)

    def count_client(self):
        # Behind the proxy our connections are its own; it names each of its
        # client connections with a token of its own in Forwarded.
        forwarded = self.headers.get("Forwarded")
        if not self.server.behind_proxy or not forwarded:
            return
        st = self.server.state
        with st.lock:
            if forwarded not in st.clients:
                st.clients.add(forwarded)
                st.connections += 1

    def control(self, url):
        st = self.server.state
        self.count_client()
        q = dict(urllib.parse.parse_qsl(url.query))
        cmd = url.path[len("/__control/"):]
        out = "ok"
        with st.lock:
            if cmd == "fault":
                kind = q.get("kind", "")
                if kind not in FAULT_KINDS:
                    # A mistyped kind would otherwise serve a healthy page.
                    return self.send(400, ("unknown fault kind %r" % kind).encode(), "text/plain", count=False)
                if kind == "none":
                    st.faults.pop(q["path"], None)
                else:
                    st.faults[q["path"]] = parse_fault(kind + ":" + q.get("arg", ""))
            elif cmd == "message":
                # A message arrives for a number now.
                stamp = (time.strftime("%Y-%m-%d %H:%M:%S") if self.server.site.zone is None
                         else self.server.site.clock().strftime("%Y-%m-%d %H:%M:%S"))
                # html=1: the text is markup and goes into the page as it is.
                st.added.setdefault(q.get("number", ""), []).append((q.get("text", ""), stamp, q.get("html") == "1"))
            elif cmd == "send":
                # A code of a service to a listed number, now: for people
                # trying the program's wait for a code (tools/sample-site/send.sh).
                number = "".join(q.get("number", "").split())
                if number and not number.startswith("+") and "+" + number in self.server.site.numbers:
                    number = "+" + number
                service = known_service(q.get("service", ""))
                if number not in self.server.site.numbers:
                    return self.send(400, ("the site lists no number %r" % q.get("number", "")).encode(),
                                     "text/plain; charset=utf-8", count=False)
                if service is None:
                    known = sorted({s for s, d, _ in live_messages() if s and d})
                    return self.send(400, ("no service %r; known: %s" % (q.get("service", ""), ", ".join(known)))
                                     .encode(), "text/plain; charset=utf-8", count=False)
                text = live_text(random.Random(), True, service)
                stamp = self.server.site.clock().strftime("%Y-%m-%d %H:%M:%S")
                st.added.setdefault(number, []).append((text, stamp, False))
                st.delivered.append((time.monotonic(), number, "sent", "code", text))
                out = "sent to %s: %s" % (number, text)
            elif cmd == "delivered":
                # when (monotonic s), number, why (arrival, watched, sent), code or notice, text
                out = "\n".join("%.3f\t%s\t%s\t%s\t%s" % d for d in st.delivered)
            elif cmd == "open":
                st.gate(q["path"])[0].set()
            elif cmd == "clear":
                for event, _ in st.gates.values():
                    event.set()
                st.gates.clear()
                st.faults.clear()
                st.added.clear()
                st.delivered.clear()
                st.refused.clear()
                st.log.clear()
                st.arrivals.clear()
                st.connections = 0
                st.clients.clear()
                st.wire_bytes = 0
                st.busy = 0.0
            elif cmd == "log":
                out = "\n".join(st.log)
            elif cmd == "arrivals":
                out = "\n".join("%.6f" % t for t in st.arrivals)
            elif cmd == "refused":
                out = str(st.refused.get(q.get("path", ""), -1))
            elif cmd == "headers":
                out = st.last_headers
            elif cmd == "spawn":
                # Another site with its own arguments, for test programs that
                # cannot start one themselves (Windows builds under Wine).
                out = self.server.spawn(q.get("args", "").split())
            elif cmd == "stop":
                self.server.stop_child(int(q.get("port", "0")))
            elif cmd == "stats":
                out = "connections %d\nbytes %d\nbusy_us %d" % (st.connections, st.wire_bytes, int(st.busy * 1e6))
            else:
                return self.send(400, ("unknown control command %r" % cmd).encode(), "text/plain", count=False)
        self.send(200, out.encode(), "text/plain; charset=utf-8", count=False)

    def send(self, code, body, ctype, extra=None, count=True):
        if count and body and "gzip" in (self.headers.get("Accept-Encoding") or ""):
            body = gzip.compress(body, 6)
            extra = dict(extra or {}, **{"Content-Encoding": "gzip"})
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)
        if count:
            with self.server.state.lock:
                self.server.state.wire_bytes += len(body)

    def send_partial(self, code, body, ctype, then, length=None):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        then()

    def send_huge(self, size, length=True):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        if length:
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Connection", "close")  # the end of the body is the end of the connection
            self.close_connection = True
        self.end_headers()
        chunk = b"<p>" + b"x" * 65533
        sent = 0
        try:
            while sent < size:
                n = min(len(chunk), size - sent)
                self.wfile.write(chunk[:n])
                sent += n
        except OSError:
            self.close_connection = True

    def send_gzip_bomb(self, size):
        comp = gzip.compress(b"<p>" + b"a" * size, 9)
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(comp)))
        self.end_headers()
        try:
            self.wfile.write(comp)
        except OSError:
            self.close_connection = True

    def reset(self):
        self.close_connection = True
        try:
            self.wfile.flush()
        except OSError:
            pass
        raw = self.request
        try:
            raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            # Closing the plain socket under the TLS layer sends an RST, no close_notify.
            socket.socket(fileno=os.dup(raw.fileno())).close()
            raw.close()
        except OSError:
            pass

    def hang(self):
        self.close_connection = True
        try:
            self.wfile.flush()
        except OSError:
            pass
        self.server.stopping.wait(600)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def get_request(self):
        sock, addr = super().get_request()
        # Headers and body go out as separate TLS records; without this the
        # second waits for the client's delayed ACK (about 40 ms a response).
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if not self.behind_proxy:
            with self.state.lock:
                self.state.connections += 1
        return sock, addr

    def handle_error(self, request, client_address):
        pass  # resets and aborted handshakes are part of the job here

    def spawn(self, args):
        child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--port", "0", "--certs",
                                  self.certs, "--exit-with-parent"] + args,
                                 stdout=subprocess.PIPE, text=True)
        line = child.stdout.readline()
        if not line.startswith("PORT "):
            child.kill()
            return "failed"
        self.children[int(line.split()[1])] = child
        return line.strip()

    def stop_child(self, port):
        child = self.children.pop(port, None)
        if child:
            child.kill()
            child.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--port", type=int, default=8443)
    ap.add_argument("--certs", required=True, help="folder made by make-certs.sh")
    ap.add_argument("--cert", default="server", help="server, otherca-server, wronghost or expired")
    ap.add_argument("--pages", type=int, default=16)
    ap.add_argument("--cards", type=int, default=12)
    ap.add_argument("--latency-ms", type=int, default=0)
    ap.add_argument("--zone", type=int, default=None, metavar="MINUTES",
                    help="message times of the last hours, in this zone (minutes east of UTC)")
    ap.add_argument("--live", action="store_true",
                    help="times of the last days relative to now, and new messages arriving by themselves")
    ap.add_argument("--redesign", action="store_true", help="serve the same numbers in another layout")
    ap.add_argument("--opaque-links", action="store_true",
                    help="with --redesign: message pages at /inbox/<page>-<index>.html, found only by the listing's link")
    ap.add_argument("--fault", action="append", default=[], metavar="PATH=KIND[:ARG]")
    ap.add_argument("--exit-with-parent", action="store_true", help="stop when the starting process is gone")
    ap.add_argument("--http2", action="store_true", help="serve HTTP/2 through nghttpx (from nghttp2-proxy)")
    ap.add_argument("--family", choices=FAMILIES, default="cards",
                    help="the kind of site: cards (the built-in site's), table (another HTML site), api (JSON), "
                         "callouts (a public site's layout, ads among its cards)")
    args = ap.parse_args()

    if args.exit_with_parent:
        parent = os.getppid()

        def watch():
            while os.getppid() == parent:
                time.sleep(0.5)
            os._exit(0)

        threading.Thread(target=watch, daemon=True).start()

    cert, key = os.path.join(args.certs, args.cert + ".pem"), os.path.join(args.certs, args.cert + ".key")
    srv = Server(("127.0.0.1", 0 if args.http2 else args.port), Handler)
    srv.behind_proxy = args.http2
    if not args.http2:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True, do_handshake_on_connect=False)
    srv.site = Site(args.pages, args.cards, args.zone, args.live, args.redesign, args.opaque_links, args.family)
    srv.state = State()
    srv.feed = LiveFeed(srv.site, srv.state) if args.live else None
    srv.latency = args.latency_ms / 1000.0
    srv.stopping = threading.Event()
    srv.certs = args.certs
    srv.children = {}
    for f in args.fault:
        path, _, spec = f.partition("=")
        if parse_fault(spec)[0] not in FAULT_KINDS:
            ap.error("unknown fault kind in %r" % f)
        srv.state.faults[path] = parse_fault(spec)

    if srv.feed:
        threading.Thread(target=srv.feed.run, args=(srv.stopping,), daemon=True).start()
    port = srv.server_address[1]
    proxy = None
    if args.http2:
        threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
        proxy, port = start_proxy(args.port, port, cert, key)
        if not proxy:
            sys.exit("nghttpx did not start")
    print("PORT %d" % port, flush=True)
    try:
        if proxy:
            proxy.wait()
        else:
            srv.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        srv.stopping.set()
        if proxy:
            proxy.kill()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_proxy(port, backend, cert, key):
    """nghttpx on port (a free one for 0) in front of the backend; (process, port)."""
    import ctypes
    import signal

    def die_with_us():
        # A killed site must not leave its proxy holding the port.
        ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG

    for _ in range(5 if port == 0 else 1):
        listen = port or free_port()
        proxy = subprocess.Popen(
            ["nghttpx", "--conf=/dev/null", "--single-process", "--workers=1", "--no-ocsp", "--log-level=FATAL",
             "--errorlog-file=/dev/null", "-f127.0.0.1,%d" % listen, "-b127.0.0.1,%d" % backend,
             "--add-forwarded=for", "--forwarded-for=obfuscated", "--no-via",
             # Hangs are the client's to notice.
             "--backend-read-timeout=10m", "--frontend-http2-read-timeout=10m", "--frontend-read-timeout=10m",
             key, cert],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_us)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and proxy.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", listen), timeout=1).close()
                return proxy, listen
            except OSError:
                time.sleep(0.05)
        proxy.kill()
        proxy.wait()
    return None, 0


if __name__ == "__main__":
    main()
