-- A one-dimensional array read and written in one loop: a sieve of primes
-- below 30,000 (the tree interpreter's arrays end at index 32,000), made
-- afresh seventeen times, then the primes counted.
local t0 = os.clock()
local a = {}
local n, c, r = 30000.0, 0.0, 0.0
while r < 17 do
    local i = 0.0
    while i < n do
        a[i] = 1.0
        i = i + 1
    end
    i = 2.0
    while i * i < n do
        if a[i] == 1 then
            local j = i * i
            while j < n do
                a[j] = 0.0
                j = j + i
            end
        end
        i = i + 1
    end
    i = 2.0
    while i < n do
        c = c + a[i]
        i = i + 1
    end
    r = r + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, c))
