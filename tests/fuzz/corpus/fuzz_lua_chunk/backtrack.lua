function main(o) string.find(("a"):rep(20), ("a*"):rep(20) .. "b") end
