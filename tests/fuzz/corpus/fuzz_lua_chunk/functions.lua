function main(o, t)
  local s = string.rep("ab", 10)
  return s:find("(a)(b)"), s:gsub("%w", "%0%0"), table.concat({1, 2}, ",")
end
