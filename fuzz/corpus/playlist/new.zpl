films/Café.avi
/abs/c.avi
Filename
