-- SPDX-License-Identifier: MIT
-- The Golly script's parts that need no Golly, run by a plain Lua interpreter: the marks it
-- writes from a cell array, the dialog's answers, the command line, a real search through
-- quorvex-cli whose collection the object checker reads, and run() against a stand-in for
-- Golly's functions that records what the script asks of Golly.
--   lua5.3 quorvex_script_test.lua SCRIPT_DIR QUORVEX_CLI OBJECT_CHECK WORK_DIR
local script_dir, cli, check, work = arg[1], arg[2], arg[3], arg[4]
package.path = script_dir .. "/?.lua;" .. package.path
local q = require("quorvex")

local failures = 0
local function fail(text)
    print("FAIL: " .. text)
    failures = failures + 1
end
local function expect_equal(what, got, want)
    if got ~= want then fail(what .. ": got " .. tostring(got) .. ", expected " .. tostring(want)) end
end
local function sh(command)
    local ok = os.execute(command)
    return ok == true
end
local function output_of(command)
    local p = io.popen(command)
    local text = p:read("a")
    p:close()
    return text
end
local function read_file(path)
    local f = io.open(path, "r")
    if not f then return "" end
    local text = f:read("a")
    f:close()
    return text
end

sh("rm -rf '" .. work .. "' && mkdir -p '" .. work .. "'")

-- Marks from a cell array: the selection's whole box, empty rows counted, cells outside the box
-- left out, the bounded-grid suffix of a rule dropped, lines of at most 70 characters.
local long = {}
for x = 0, 99, 2 do long[#long + 1] = x; long[#long + 1] = 0 end
local cases = {
    { "a glider", { 11, 10, 12, 11, 10, 12, 11, 12, 12, 12 }, { 10, 10, 3, 3 }, "B3/S23",
      "#N Golly selection\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n" },
    { "empty rows above, between and below", { 1, 2, 1, 5 }, { 0, 0, 3, 8 }, "B36/S23:T30,30",
      "#N Golly selection\nx = 3, y = 8, rule = B36/S23\n2$bo3$bo!\n" },
    { "cells outside the box", { -1, 0, 0, 0, 3, 0, 0, 3 }, { 0, 0, 3, 3 }, "",
      "#N Golly selection\nx = 3, y = 3\no!\n" },
    { "no live cell", {}, { 0, 0, 2, 2 }, "B3/S23", "#N Golly selection\nx = 2, y = 2, rule = B3/S23\n!\n" },
}
for _, c in ipairs(cases) do expect_equal("rle_of " .. c[1], q.rle_of(c[2], c[3], c[4]), c[5]) end
local wide = q.rle_of(long, { 0, 0, 100, 1 }, "")
for line in wide:gmatch("[^\n]+") do
    if #line > 70 then fail("rle_of: a line of " .. #line .. " characters") end
end
expect_equal("rle_of a long row", select(2, wide:gsub("ob", "")), 49)

-- The dialog: defaults from the selection, answers read over them, bad answers named.
expect_equal("default answer", q.default_answer(7, 5),
    "rows=5 cols=7 period=2 dx=0 dy=0 symmetry=none at=1,1 dead=off max=100")
local v = q.parse_answer("  period=4 dx=-1   symmetry=D2_+1 dead=free ", 7, 5)
expect_equal("answer rows", v and v.rows, "5")
expect_equal("answer period", v and v.period, "4")
expect_equal("answer dx", v and v.dx, "-1")
expect_equal("answer symmetry", v and v.symmetry, "D2_+1")
expect_equal("answer dead", v and v.dead, "free")
for _, bad in ipairs({ { "period=x", "period: 'x' is not a value of it" },
    { "speed=c/2", "no question is called 'speed'" }, { "rows", "'rows' is not name=value" },
    { "dead=none", "dead: 'none' is not a value of it" }, { "at=3", "at: '3' is not a value of it" } }) do
    local values, problem = q.parse_answer(bad[1], 3, 3)
    expect_equal("answer '" .. bad[1] .. "'", values, nil)
    expect_equal("answer '" .. bad[1] .. "' says", problem, bad[2])
end

-- A real search: a glider drawn in Golly, sent in a 5 x 5 box as a c/4 diagonal ship, comes
-- back as the one object of the collection, checked by the object checker (which steps it
-- under Life on its own). The folder's name needs the shell quoting.
local folder = work .. "/it's a folder"
sh("mkdir -p \"" .. folder .. "\"")
local glider = { 11, 10, 12, 11, 10, 12, 11, 12, 12, 12 }
local values = q.parse_answer("rows=5 cols=5 period=4 dx=1 dy=1", 3, 3)
local status, collect, log = q.search(cli, glider, { 10, 10, 3, 3 }, "B3/S23", values, folder)
expect_equal("search status", status, 0)
expect_equal("search objects", q.collected_count(read_file(collect)), 1)
if not log:find("xq4_153: spaceship", 1, true) then fail("search log: " .. log) end
local shapes = output_of(q.shell_quote(check) .. " collect " .. q.shell_quote(collect))
expect_equal("the collection's object", shapes, ".*./..*/***/\n")
-- No object: the box cannot hold every phase; the log says so.
values = q.parse_answer("rows=2 cols=5 period=4 dx=1 dy=1", 3, 3)
status, collect, log = q.search(cli, {}, { 0, 0, 2, 2 }, "B3/S23", values, folder)
expect_equal("empty search status", status, 0)
expect_equal("empty search objects", q.collected_count(read_file(collect)), 0)
if not log:find("every phase", 1, true) then fail("empty search log: " .. log) end
-- A refused search reports its status and message.
values = q.parse_answer("rows=6 cols=6 symmetry=C4_1", 3, 3)
status, collect, log = q.search(cli, {}, { 0, 0, 2, 2 }, "B3/S23", values, folder)
expect_equal("refused search status", status, 1)
if not log:find("C4_1 does not fit", 1, true) then fail("refused search log: " .. log) end

-- run() against a stand-in for Golly: the selection's cells go out, the objects come back in a
-- new layer named after their count.
local calls = {}
local golly = {
    getselrect = function() return { 10, 10, 3, 3 } end,
    getrect = function() return {} end,
    numstates = function() return 2 end,
    getcells = function() return glider end,
    getrule = function() return "B3/S23" end,
    getdir = function() return folder end,
    getstring = function(_, initial)
        calls[#calls + 1] = "ask " .. initial
        return "rows=5 cols=5 period=4 dx=1 dy=1 max=7"
    end,
    warn = function(text) calls[#calls + 1] = "warn " .. text end,
    show = function(text) calls[#calls + 1] = "show " .. text end,
    note = function(text) calls[#calls + 1] = "note " .. text end,
    addlayer = function() calls[#calls + 1] = "addlayer" end,
    open = function(path) calls[#calls + 1] = "open " .. path end,
    setname = function(text) calls[#calls + 1] = "setname " .. text end,
    fit = function() calls[#calls + 1] = "fit" end,
    exit = function(text) error("exit " .. text) end,
}
os.getenv = (function(real)
    return function(name) return name == "QUORVEX_CLI" and cli or real(name) end
end)(os.getenv)
q.run(golly)
local want = {
    "ask rows=3 cols=3 period=2 dx=0 dy=0 symmetry=none at=1,1 dead=off max=100",
    "show quorvex-cli is searching...", "addlayer", "open " .. folder .. "/quorvex-objects.rle",
    "setname quorvex: 1 object", "fit", "show quorvex-cli found 1 object (exit status 0)",
}
expect_equal("run(): calls", table.concat(calls, " | "), table.concat(want, " | "))
-- Nothing to send: the script ends with a message.
golly.getselrect = function() return {} end
local ok, message = pcall(q.run, golly)
expect_equal("run() with no pattern", ok, false)
if not tostring(message):find("There is no pattern", 1, true) then fail("run() with no pattern: " .. tostring(message)) end

if failures ~= 0 then
    print("golly script: " .. failures .. " failed")
    os.exit(1)
end
print("golly script: all passed")
