-- Recursive script calls.
local function fib(n)
    if n < 2 then return n end
    return fib(n - 1) + fib(n - 2)
end
local t0 = os.clock()
local r = fib(27.0)
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, r))
