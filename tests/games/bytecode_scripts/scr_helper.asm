; return global.total;
.pos 0
push.v -5.total
ret.v
