C:\films\a.avi
films\Café.avi

b.avi
