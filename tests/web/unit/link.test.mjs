import { test } from "node:test";
import assert from "node:assert/strict";
import { pageModule } from "./modules.mjs";

const { readLink, numbersLink, defaultSettings } = await pageModule("link.js");

test("the numbers and settings are read in any order", () => {
  const cases = [
    ["#keys=10,20,30", [10, 20, 30], {}],
    ["#speed=2&keys=10,20,30", [10, 20, 30], { speed: 2 }],
    ["#code=1&keys=5&bf=1&predict=1&palette=projector&speed=0.25", [5],
     { code: true, bf: true, predict: true, palette: "projector", speed: 0.25 }],
    ["#keys=%207%2C%2099%20", [7, 99], {}],
    ["", [], {}],
    ["#", [], {}],
  ];
  for (const [hash, numbers, settings] of cases) {
    const link = readLink(hash);
    assert.deepEqual(link.numbers, numbers, hash);
    assert.deepEqual(link.settings, { ...defaultSettings(), ...settings }, hash);
    assert.deepEqual(link.problems, [], hash);
    assert.equal(link.found, Object.keys(settings).length > 0, `${hash}: whether it sets a tool`);
  }
});

test("a switch takes 1/0, true/false and yes/no", () => {
  for (const [value, on] of [["1", true], ["true", true], ["yes", true], ["YES", true],
                             ["0", false], ["false", false], ["no", false]]) {
    for (const name of ["code", "bf", "predict"]) {
      const link = readLink(`#${name}=${value}&keys=3`);
      assert.equal(link.settings[name], on, `${name}=${value}`);
      assert.deepEqual(link.problems, [], `${name}=${value}`);
    }
  }
  // A switch turned off after one turned on: the last word counts.
  assert.equal(readLink("#code=1&code=no").settings.code, false);
});

test("a value that cannot be read is named and left at its default", () => {
  const cases = [
    ["#speed=3&keys=10", "speed=3", { speed: 1 }],
    ["#speed=&keys=10", "speed=", { speed: 1 }],
    ["#code=maybe", "code=maybe", { code: false }],
    ["#palette=neon", "palette=neon", { palette: "standard" }],
    ["#speed=%", "speed", { speed: 1 }],
    ["#colour=red", "colour", {}],
  ];
  for (const [hash, named, settings] of cases) {
    const link = readLink(hash);
    assert.equal(link.problems.length, 1, hash);
    assert.ok(link.problems[0].includes(named), `${hash}: ${link.problems[0]}`);
    assert.deepEqual(link.settings, { ...defaultSettings(), ...settings }, hash);
  }
  // The rest of the link still counts.
  const link = readLink("#bf=2&keys=10,20&predict=1");
  assert.deepEqual([link.numbers, link.settings.predict, link.settings.bf], [[10, 20], true, false]);
});

test("the language is read as a tag, opens no tool, and the page's links keep it", () => {
  for (const [hash, lang] of [["#lang=es", "es"], ["#keys=5&lang=zh-CN", "zh-CN"], ["#lang=fr_CA&code=1", "fr_CA"]]) {
    const link = readLink(hash);
    assert.equal(link.settings.lang, lang, hash);
    assert.deepEqual(link.problems, [], hash);
    assert.equal(link.found, hash.includes("code="), `${hash}: the language alone sets no tool`);
  }
  // What is no language tag is named and leaves the choice to the browser.
  for (const hash of ["#lang=%3Cb%3E", "#lang=", "#lang=e"]) {
    const link = readLink(hash);
    assert.equal(link.settings.lang, undefined, hash);
    assert.equal(link.problems.length, 1, hash);
    assert.ok(link.problems[0].includes("lang="), `${hash}: ${link.problems[0]}`);
  }
  const settings = { ...defaultSettings(), speed: 2, lang: "zh-CN" };
  const hash = numbersLink([10, 20], settings);
  assert.equal(hash, "#keys=10,20&speed=2&lang=zh-CN");
  assert.deepEqual(readLink(hash).settings, settings, "the link reads back as it was written");
});

test("numbers that are not from 1 to 99 are left out and named; a cut-short link types none", () => {
  const mixed = readLink("#keys=10,0,100,x,5");
  assert.deepEqual(mixed.numbers, [10, 5]);
  assert.equal(mixed.problems.length, 1);
  for (const bad of ["0", "100", "x"]) assert.ok(mixed.problems[0].includes(bad), mixed.problems[0]);
  for (const hash of ["#keys=%", "#keys=10,%E0%A4%A", "#keys=%zz,5"]) {
    const link = readLink(hash);
    assert.deepEqual(link.numbers, [], hash);
    assert.match(link.problems.join(" "), /numbers could not be read/, hash);
  }
});

test("a link written by the page reads back as the same numbers and settings", () => {
  const settings = { speed: 0.5, code: true, bf: false, predict: true, palette: "projector" };
  const hash = numbersLink([50, 3, 99], settings);
  const link = readLink(hash);
  assert.deepEqual([link.numbers, link.settings, link.problems], [[50, 3, 99], settings, []]);
  // Defaults are left out of the link.
  assert.equal(numbersLink([1], defaultSettings()), "#keys=1");
});
