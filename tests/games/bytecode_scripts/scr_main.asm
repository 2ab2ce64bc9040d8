; global.total = 5;
.pos 0
push.i 5
pop.v.i -5.total
; scr_helper();
.pos 18
call.i scr_helper 0
popz.v
; return global.total div 0;
.pos 32
push.v -5.total
push.i 0
rem.i.v
ret.v
