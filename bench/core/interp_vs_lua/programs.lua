-- Lua 5.4's side of the interpreter comparison (run.sh): the same programs
-- as programs.h, timed inside the process with os.clock. Loops are while
-- loops over locals, as the bytecode runs them.
--   lua5.4 programs.lua NAME     prints "NAME SECONDS"
local which = arg[1]

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local programs = {}

programs.fib32 = function()
  return fib(32)
end

programs.loop1e8 = function()
  local i, acc = 0, 0
  while i < 100000000 do
    acc = acc + i
    i = i + 1
  end
  return acc
end

programs.concat20000 = function()
  local s, i = "", 0
  while i < 20000 do
    s = s .. "abcd"
    i = i + 1
  end
  return #s
end

-- Integer keys (i * 2654435761) mod 2^32: distinct and non-sequential, so the
-- table stores them in its hash part.
programs.mapset1e6 = function()
  local m, i = {}, 1
  while i <= 1000000 do
    m[(i * 2654435761) % 4294967296] = i
    i = i + 1
  end
  return m[(1000000 * 2654435761) % 4294967296]
end

local program = programs[which]
if program == nil then
  io.stderr:write("unknown program ", tostring(which), "\n")
  os.exit(2)
end
local start = os.clock()
local result = program()
local seconds = os.clock() - start
print(which, seconds, result)
