line
break	tab "quoted"&a6读书卡片 今日推荐