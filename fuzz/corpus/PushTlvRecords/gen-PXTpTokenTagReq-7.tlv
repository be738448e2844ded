ÿÿÿline
break	tab "quoted" 