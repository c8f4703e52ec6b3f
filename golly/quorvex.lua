-- SPDX-License-Identifier: MIT
-- A Golly script: sends the selection (or, without one, the whole pattern) to quorvex-cli as
-- marks, with the size, period and motion asked in a dialog, and opens the objects found in a
-- new layer, laid out on a grid as quorvex-cli --collect writes them.
--
-- In Golly: File > Run Script... and choose this file (or put it in Golly's Scripts folder).
-- quorvex-cli is looked for on the PATH; the environment variable QUORVEX_CLI names another.
--
-- Everything but run() works without Golly, so that a plain Lua interpreter can test it:
-- require("quorvex") returns the functions and runs nothing.

local M = {}

-- The questions of the dialog, in the order they are asked, with their defaults; the answer is
-- one line of name=value pairs, and names left out keep their defaults.
M.FIELDS = {
    { name = "rows", default = nil, pattern = "^%d+$" },
    { name = "cols", default = nil, pattern = "^%d+$" },
    { name = "period", default = "2", pattern = "^%d+$" },
    { name = "dx", default = "0", pattern = "^%-?%d+$" },
    { name = "dy", default = "0", pattern = "^%-?%d+$" },
    { name = "symmetry", default = "none", pattern = "^[%w_%+%-]+$" },
    { name = "at", default = "1,1", pattern = "^%d+,%d+$" },
    { name = "dead", default = "off", pattern = "^off$", or_pattern = "^free$" },
    { name = "max", default = "100", pattern = "^%d+$" },
}

-- The RLE of the box rect = {x, y, width, height} holding the live cells of a Golly cell array
-- ({x1, y1, x2, y2, ...}, two-state), with the rule in its header; a Golly rule's bounded-grid
-- suffix (":T20,20") is left out, as the search sets its own box.
function M.rle_of(cells, rect, rule)
    local x0, y0, width, height = rect[1], rect[2], rect[3], rect[4]
    local live = {}
    for i = 1, #cells - 1, 2 do
        local x, y = cells[i] - x0, cells[i + 1] - y0
        if x >= 0 and y >= 0 and x < width and y < height then live[y * width + x] = true end
    end
    local lines, line = {}, ""
    local function token(t)
        if #line + #t > 70 then
            lines[#lines + 1] = line
            line = ""
        end
        line = line .. t
    end
    local function run(count, tag)
        if count > 0 then token((count > 1 and tostring(count) or "") .. tag) end
    end
    local cursor = 0 -- the row the data has reached
    for y = 0, height - 1 do
        local runs, last, count = {}, nil, 0
        for x = 0, width - 1 do
            local on = live[y * width + x] == true
            if on == last then
                count = count + 1
            else
                if last ~= nil then runs[#runs + 1] = { count, last } end
                last, count = on, 1
            end
        end
        if last then runs[#runs + 1] = { count, last } end -- a dead run at the end is left out
        if #runs > 0 then
            run(y - cursor, "$")
            cursor = y
            for _, r in ipairs(runs) do run(r[1], r[2] and "o" or "b") end
        end
    end
    token("!")
    lines[#lines + 1] = line
    local header = "x = " .. width .. ", y = " .. height
    if rule and rule ~= "" then header = header .. ", rule = " .. rule:gsub(":.*$", "") end
    return "#N Golly selection\n" .. header .. "\n" .. table.concat(lines, "\n") .. "\n"
end

-- The dialog's first answer for a selection of width x height cells.
function M.default_answer(width, height)
    local parts = {}
    for _, f in ipairs(M.FIELDS) do
        local value = f.default
        if f.name == "rows" then value = tostring(height) end
        if f.name == "cols" then value = tostring(width) end
        parts[#parts + 1] = f.name .. "=" .. value
    end
    return table.concat(parts, " ")
end

-- Reads an answer such as "rows=12 cols=12 period=3 dx=1 dy=0" over the defaults for a
-- selection of width x height cells. Returns the table of values, or nil and what is wrong.
function M.parse_answer(text, width, height)
    local known, values = {}, {}
    for _, f in ipairs(M.FIELDS) do
        known[f.name] = f
        values[f.name] = f.default
    end
    values.rows, values.cols = tostring(height), tostring(width)
    for word in text:gmatch("%S+") do
        local name, value = word:match("^([%a]+)=(.*)$")
        if not name then return nil, "'" .. word .. "' is not name=value" end
        local f = known[name]
        if not f then return nil, "no question is called '" .. name .. "'" end
        if not value:match(f.pattern) and not (f.or_pattern and value:match(f.or_pattern)) then
            return nil, name .. ": '" .. value .. "' is not a value of it"
        end
        values[name] = value
    end
    return values
end

-- A word for the shell, quoted so that any file name stays one argument.
function M.shell_quote(text)
    return "'" .. text:gsub("'", "'\\''") .. "'"
end

-- The command that runs the search: every object of the box (at most max of them) into the
-- collection file, a line about each on standard error, which goes to the log file.
function M.command(cli, values, marks, collect, log)
    local q = M.shell_quote
    local words = {
        q(cli), "--rows", values.rows, "--cols", values.cols, "--period", values.period,
        "--dx", values.dx, "--dy", values.dy, "--symmetry", q(values.symmetry),
        "--marks", q(marks), "--marks-at", values.at, "--marks-dead", values.dead,
        "--all", "--max-objects", values.max, "--unique", "--summary",
        "--output", "/dev/null", "--collect", q(collect),
    }
    return table.concat(words, " ") .. " 2> " .. q(log)
end

local function read_file(path)
    local f = io.open(path, "r")
    if not f then return "" end
    local text = f:read("a")
    f:close()
    return text
end

local function write_file(path, text)
    local f = assert(io.open(path, "w"))
    f:write(text)
    f:close()
end

-- Writes the marks, runs the search and reports what it said. Returns the exit status, the
-- collection's path and the search's messages.
function M.search(cli, cells, rect, rule, values, folder)
    local marks = folder .. "/quorvex-marks.rle"
    local collect = folder .. "/quorvex-objects.rle"
    local log = folder .. "/quorvex-log.txt"
    os.remove(collect)
    write_file(marks, M.rle_of(cells, rect, rule))
    local ok, how, status = os.execute(M.command(cli, values, marks, collect, log))
    if how == "signal" then status = 128 + status end
    return ok and 0 or status, collect, read_file(log)
end

-- The number of objects a collection holds, from its comment line.
function M.collected_count(collection_text)
    return tonumber(collection_text:match("#C (%d+) objects?,")) or 0
end

-- The script in Golly.
function M.run(g)
    local rect = g.getselrect()
    if #rect == 0 then rect = g.getrect() end
    if #rect == 0 then g.exit("There is no pattern to send to quorvex-cli.") end
    if g.numstates() ~= 2 then g.exit("quorvex-cli searches two-state rules only.") end
    local cells = g.getcells(rect)
    local answer = M.default_answer(rect[3], rect[4])
    local values, problem
    repeat
        answer = g.getstring("Search space and marks (name=value; the selection is placed at " ..
            "row,column 'at' of the box):", answer, "quorvex-cli")
        values, problem = M.parse_answer(answer, rect[3], rect[4])
        if not values then g.warn(problem) end
    until values
    g.show("quorvex-cli is searching...")
    local cli = os.getenv("QUORVEX_CLI") or "quorvex-cli"
    local status, collect, log = M.search(cli, cells, rect, g.getrule(), values, g.getdir("temp"))
    local found = M.collected_count(read_file(collect))
    if found == 0 then
        g.note("quorvex-cli found no object (exit status " .. status .. "):\n\n" .. log, false)
        return
    end
    g.addlayer()
    g.open(collect)
    g.setname("quorvex: " .. found .. (found == 1 and " object" or " objects"))
    g.fit()
    g.show("quorvex-cli found " .. found .. (found == 1 and " object" or " objects") ..
        " (exit status " .. status .. ")")
end

-- Golly defines golly(); a plain interpreter requiring the file does not.
if golly ~= nil then M.run(golly()) end

return M
