/*
 * Holds the look and the plotting code of the console pages as text built into the program. The
 * two functions return pointers to string literals, so callers free nothing and may keep them for
 * the life of the process. The two texts depend on each other: the script fills each plot figure
 * with an SVG and a legend, and the stylesheet sizes them, colours the legend squares and hides a
 * figure left empty. Class names and the `--swatch` property therefore have to change in both, and
 * in the pages that use them.
 */
#include "server/console/ConsoleAssets.h"

namespace Server::Console {

// The rules lean on CSS precedence, so moving them can change the pages. `form.inline` first
// shares a margin with `form.search` and a later rule of equal weight sets it to 0; swapped, the
// wide margin would return. `table.payouts form.inline` is more specific and wins wherever it
// stands, giving .15rem. In the same way text inputs are at least 16rem wide, but 10rem inside the
// payouts table. Colours used in several places are variables on `:root`, so one edit there
// reaches each rule that names them.
const char* ConsoleStylesheet() {
  // The `css` delimiter lets the text hold quotes and brackets freely; it ends only at a closing
  // bracket followed by css and a quote. A legend square takes its background from `--swatch`,
  // which the plot script sets on each legend entry, so without the script's value the square has
  // no colour. The `figure.plot:empty` rule hides the frame when the script draws nothing, for
  // example when the named table is absent. It matches only a figure with no text inside, not even
  // a space.
  return R"css(
:root { --ink: #1d2430; --muted: #5b6575; --line: #d8dde5; --accent: #2456c9; --bad: #b42318; --good: #177245;
        --paper: #f6f7f9; font: 15px/1.45 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif; color: var(--ink); }
body { margin: 0; background: var(--paper); }
header { display: flex; flex-wrap: wrap; align-items: center; gap: 1rem; padding: .6rem 1.2rem; background: #17202e; color: #fff; }
header .brand { font-weight: 700; }
header .title-id { color: #aab4c4; font-size: .85rem; }
header nav { display: flex; gap: .2rem; flex: 1; }
header nav a { color: #dbe3ef; text-decoration: none; padding: .35rem .7rem; border-radius: 4px; }
header nav a.active, header nav a:hover { background: #2c3a52; color: #fff; }
header .logout button { background: transparent; color: #dbe3ef; border: 1px solid #52607a; }
main { max-width: 1200px; margin: 0 auto; padding: 1rem 1.2rem 3rem; }
h1 { font-size: 1.4rem; margin: .6rem 0 1rem; }
h2 { font-size: 1.1rem; margin: 1.6rem 0 .6rem; }
h2 small { color: var(--muted); font-weight: 400; }
table { border-collapse: collapse; width: 100%; background: #fff; border: 1px solid var(--line); margin: .4rem 0 1rem; }
th, td { text-align: left; padding: .4rem .6rem; border-bottom: 1px solid var(--line); vertical-align: top; }
th { background: #eef1f5; font-weight: 600; font-size: .85rem; color: var(--muted); }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.plus { color: var(--good); } td.minus { color: var(--bad); }
code { font: .85rem/1.3 ui-monospace, "DejaVu Sans Mono", monospace; word-break: break-all; }
.tag { display: inline-block; font-size: .75rem; padding: 0 .35rem; border-radius: 3px; background: #e4e9f2; color: var(--muted); }
.yes { color: var(--good); font-weight: 600; } .no { color: var(--muted); }
.status-pending, .status-held { color: #9a6700; font-weight: 600; } .status-approved { color: var(--good); font-weight: 600; }
.status-rejected { color: var(--bad); font-weight: 600; }
form.search, form.inline { display: flex; flex-wrap: wrap; gap: .5rem; align-items: end; margin: .4rem 0 1rem; }
form.inline { margin: 0; }
label { display: inline-flex; flex-direction: column; gap: .2rem; font-size: .85rem; color: var(--muted); }
input[type=text], input[type=search], input[type=password], select { font: inherit; padding: .35rem .5rem; border: 1px solid #b8c0cc; border-radius: 4px; min-width: 16rem; }
button { font: inherit; padding: .35rem .9rem; border-radius: 4px; border: 1px solid var(--accent); background: var(--accent); color: #fff; cursor: pointer; }
button.danger { background: #fff; color: var(--bad); border-color: var(--bad); }
.facts dl { display: grid; grid-template-columns: max-content 1fr; gap: .25rem 1.2rem; background: #fff; border: 1px solid var(--line); padding: .8rem 1rem; margin: 0 0 1rem; }
.facts dt { color: var(--muted); } .facts dd { margin: 0; }
p.error { background: #fdecea; border: 1px solid #f1b4ae; color: var(--bad); padding: .5rem .8rem; border-radius: 4px; }
p.done { background: #e8f5ee; border: 1px solid #a9d8bd; color: var(--good); padding: .5rem .8rem; border-radius: 4px; }
nav.filters { display: flex; gap: .4rem; margin: 0 0 .8rem; }
nav.filters a { padding: .25rem .7rem; border: 1px solid var(--line); border-radius: 4px; background: #fff; text-decoration: none; color: var(--ink); }
nav.filters a.active { background: var(--accent); border-color: var(--accent); color: #fff; }
table.payouts form.inline { margin: .15rem 0; }
table.payouts input[type=text] { min-width: 10rem; }
.pager { color: var(--muted); margin: .5rem 0; } .pager a { margin-left: .8rem; }
body.login main { max-width: 26rem; margin-top: 10vh; background: #fff; border: 1px solid var(--line); border-radius: 6px; padding: 1.5rem 2rem; }
body.login form { display: flex; flex-direction: column; gap: .8rem; }
figure.plot { margin: .4rem 0; background: #fff; border: 1px solid var(--line); padding: .5rem; }
figure.plot svg { width: 100%; height: auto; display: block; }
figure.plot .legend { display: flex; flex-wrap: wrap; gap: .3rem 1rem; font-size: .85rem; padding: .3rem .5rem; }
figure.plot .legend span::before { content: ""; display: inline-block; width: .8rem; height: .8rem; margin-right: .3rem; vertical-align: -1px; background: var(--swatch); }
figure.plot:empty { display: none; }
table.series { font-size: .85rem; }
)css";
}

// Draws each figure.plot as stacked bars per day from the table it names (day, series,
// amount), using DOM nodes only: every text from the data goes in as text, never as markup.
const char* ConsolePlotScript() {
  // The script draws as soon as it runs, so it has to load after the figures and tables exist.
  // Amount cells need plain digits: "1,234" is not a Number and counts as 0. If a day and series
  // repeat, the last row wins. A peak of 37 gives unit 9.25 and power 1; steps 1, 2 and 5 are too
  // small, so the step is 10 and the axis ends at 40. A 37 bar is then 210 * 37 / 40 = 194.25
  // high. With 30 days each second one is labelled. The ninth series reuses the first colour.
  return R"js("use strict";
(function () {
  var NS = "http://www.w3.org/2000/svg";
  var COLORS = ["#2456c9", "#e07b00", "#177245", "#b42318", "#7a3fb8", "#0f8a9d", "#8a6d00", "#c2185b"];
  function el(name, attrs, text) {
    var node = document.createElementNS(NS, name);
    for (var key in attrs) node.setAttribute(key, attrs[key]);
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function draw(figure) {
    var table = document.getElementById(figure.getAttribute("data-table"));
    if (!table) return;
    var days = [], series = [], values = {};
    Array.prototype.forEach.call(table.tBodies[0].rows, function (row) {
      var day = row.cells[0].textContent, name = row.cells[1].textContent;
      var amount = Number(row.cells[2].textContent) || 0;
      if (days.indexOf(day) < 0) days.push(day);
      if (series.indexOf(name) < 0) series.push(name);
      values[day + "\n" + name] = amount;
    });
    // Every day of the range, so a quiet day shows as a gap and not as no day at all.
    var from = figure.getAttribute("data-from"), count = Number(figure.getAttribute("data-days")) || 0;
    for (var d = 0; d < count; d++) {
      var name = new Date(Date.parse(from + "T00:00:00Z") + d * 86400000).toISOString().slice(0, 10);
      if (days.indexOf(name) < 0) days.push(name);
    }
    days.sort();
    var totals = days.map(function (day) {
      return series.reduce(function (sum, name) { return sum + (values[day + "\n" + name] || 0); }, 0);
    });
    // Four grid steps of 1, 2 or 5 times a power of ten, so every label is a whole number.
    var peak = Math.max.apply(null, totals.concat([1])), unit = Math.max(1, peak / 4);
    var power = Math.pow(10, Math.floor(Math.log10(unit))), gridStep = power;
    [1, 2, 5, 10].some(function (m) { gridStep = m * power; return m * power >= unit; });
    var max = gridStep * 4;
    var width = 900, height = 260, left = 60, bottom = 40, top = 10;
    var plotH = height - bottom - top, step = (width - left - 10) / Math.max(days.length, 1);
    var svg = el("svg", { viewBox: "0 0 " + width + " " + height, role: "img" });
    svg.appendChild(el("title", {}, figure.previousElementSibling ? "" : "plot"));
    for (var g = 0; g <= 4; g++) {
      var y = top + plotH - (plotH * g) / 4;
      svg.appendChild(el("line", { x1: left, x2: width - 10, y1: y, y2: y, stroke: "#e1e5eb" }));
      svg.appendChild(el("text", { x: left - 6, y: y + 4, "text-anchor": "end", "font-size": 11, fill: "#5b6575" },
        String(gridStep * g)));
    }
    days.forEach(function (day, i) {
      var x = left + i * step + step * 0.15, w = step * 0.7, base = top + plotH;
      series.forEach(function (name, s) {
        var v = values[day + "\n" + name] || 0;
        if (!v) return;
        var h = (plotH * v) / max;
        base -= h;
        var bar = el("rect", { x: x, y: base, width: w, height: h, fill: COLORS[s % COLORS.length] });
        bar.appendChild(el("title", {}, day + " " + name + ": " + v));
        svg.appendChild(bar);
      });
      if (days.length <= 15 || i % Math.ceil(days.length / 15) === 0)
        svg.appendChild(el("text", { x: x + w / 2, y: height - bottom + 16, "text-anchor": "middle", "font-size": 11,
          fill: "#5b6575" }, day.slice(5)));
    });
    figure.appendChild(svg);
    var legend = document.createElement("div");
    legend.className = "legend";
    series.forEach(function (name, s) {
      var item = document.createElement("span");
      item.textContent = name;
      item.style.setProperty("--swatch", COLORS[s % COLORS.length]);
      legend.appendChild(item);
    });
    figure.appendChild(legend);
  }
  Array.prototype.forEach.call(document.querySelectorAll("figure.plot"), draw);
})();
)js";
}

}  // namespace Server::Console
