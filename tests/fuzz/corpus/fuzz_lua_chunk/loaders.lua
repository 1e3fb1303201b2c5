x = loadstring("return 1")()
for k, v in string.gmatch("a=1, b=2", "(%w+)=(%w+)") do x = x .. k .. v end
function main(o) return o:var("1+2") end
