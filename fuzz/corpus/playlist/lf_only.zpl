a.avi
b.avi

